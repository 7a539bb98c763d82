/*
 * Exercises the memory calls on handles, whose blocks may move, and on pointer blocks, which stay
 * put. MemError reports on the latest call, so each check of it comes directly after the call it
 * judges. The failure switch and the grow zone outlive a single call, so the test that sets them
 * must put them back before the next test runs.
 */
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Memory, HandleKeepsContentsWhenResizedAndMoved)
{
    Handle h = NewHandle(10);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcdefghij", 10);
    Handle holder = h; // a second holder of the same handle sees the moved block
    // The shrink to 3 cuts the contents to "abc". Growing to 50 afterwards must give zeros in
    // bytes 3 to 49, not the old "defghij".
    for (Size size : {Size(100), Size(100000), Size(3), Size(50)}) {
        SetHandleSize(h, size);
        ASSERT_EQ(MemError(), noErr);
        EXPECT_EQ(GetHandleSize(holder), size);
    }
    EXPECT_EQ(std::memcmp(*holder, "abc", 3), 0);
    for (int i = 3; i < 50; ++i)
        EXPECT_EQ((*h)[i], 0) << "grown byte " << i << " is zero";
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
}

TEST(Memory, NewBlocksAreZeroAndSized)
{
    Handle h = NewHandle(64);
    Ptr p = NewPtrClear(32);
    ASSERT_TRUE(h && p);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ((*h)[i], 0);
    EXPECT_EQ(GetHandleSize(h), 64);
    EXPECT_EQ(GetPtrSize(p), 32);
    SetPtrSize(p, 16);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(p), 16);
    SetPtrSize(p, 1 << 20); // a pointer block never moves, so it cannot grow past its room
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetPtrSize(p), 16);
    DisposePtr(p);
    DisposeHandle(h);
}

TEST(Memory, RecoverHandleFindsOwnerOfBlock)
{
    Handle h = NewHandle(8);
    // Growing from 8 to 5000 gives the block a reason to move, so the lookup has to work from its
    // current address.
    SetHandleSize(h, 5000);
    EXPECT_EQ(RecoverHandle(*h), h);
    Ptr p = NewPtr(8);
    EXPECT_EQ(RecoverHandle(p), nullptr);
    EXPECT_EQ(MemError(), nilHandleErr);
    DisposePtr(p);
    DisposeHandle(h);
}

TEST(Memory, LockedHandleDoesNotMove)
{
    Handle h = NewHandle(16);
    HLock(h);
    EXPECT_TRUE(HGetState(h) & kHandleLockedFlag);
    Ptr before = *h;
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(*h, before);
    EXPECT_EQ(GetHandleSize(h), 16);
    HUnlock(h);
    // The same size that was refused under the lock now succeeds, which shows that the lock caused
    // the refusal and not a lack of memory.
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);
}

TEST(Memory, CopiesAndConcatenation)
{
    Handle a = nullptr;
    ASSERT_EQ(PtrToHand("hello", &a, 5), noErr);
    Handle b = a;
    // HandToHand takes the handle to copy in b and puts the new handle in its place, so a must
    // stay untouched.
    ASSERT_EQ(HandToHand(&b), noErr);
    EXPECT_NE(a, b);
    ASSERT_EQ(PtrAndHand(" world", b, 6), noErr);
    ASSERT_EQ(HandAndHand(a, b), noErr);
    // 5 bytes of "hello", 6 of " world" and 5 more from a make 16.
    ASSERT_EQ(GetHandleSize(b), 16);
    EXPECT_EQ(std::memcmp(*b, "hello worldhello", 16), 0);
    // Appending a handle's own bytes to itself stays correct even when the block moves.
    ASSERT_EQ(PtrAndHand(*b, b, 16), noErr);
    EXPECT_EQ(std::memcmp(*b + 16, "hello worldhello", 16), 0);
    DisposeHandle(a);
    DisposeHandle(b);
}

TEST(Memory, EmptyHandleKeepsHandleUsable)
{
    Handle h = NewHandle(4);
    EmptyHandle(h);
    // The block is gone but the handle itself remains, so a later resize can give it a new block.
    EXPECT_EQ(*h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 0);
    SetHandleSize(h, 12);
    ASSERT_NE(*h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 12);
    DisposeHandle(h);
}

long g_freed_calls = 0;
long free_once(Size needed)
{
    ++g_freed_calls;
    memory_fail_after(-1); // releasing the reserve lets the retry succeed
    // A nonzero answer claims that room was made, which leads to the retry.
    return needed;
}

TEST(Memory, FailureReportsAndGrowZoneIsAsked)
{
    g_freed_calls = 0;
    memory_fail_after(0);
    EXPECT_EQ(NewHandle(10), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    // The failure stays on until it is lifted with -1, so a second allocation fails as well.
    Handle h = NewHandle(10);
    ASSERT_EQ(h, nullptr);
    memory_fail_after(-1);

    h = NewHandle(10);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "keep", 4);
    SetGrowZone(free_once);
    memory_fail_after(0);
    // The first try fails, free_once lifts the failure and the retry succeeds, so the grow zone is
    // called exactly once.
    SetHandleSize(h, 1 << 16);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(g_freed_calls, 1);
    EXPECT_EQ(std::memcmp(*h, "keep", 4), 0);
    // Without a grow zone nothing lifts the next failure, so the resize to 1 << 20 has to report
    // it.
    SetGrowZone(nullptr);

    memory_fail_after(0);
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), memFullErr);
    memory_fail_after(-1);
    EXPECT_EQ(GetHandleSize(h), 1 << 16) << "a failed resize leaves the block as it was";
    EXPECT_EQ(std::memcmp(*h, "keep", 4), 0);
    DisposeHandle(h);
}

TEST(Memory, BadArgumentsAreRefused)
{
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), paramErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    SetHandleSize(nullptr, 4);
    EXPECT_EQ(MemError(), nilHandleErr);
    DisposeHandle(nullptr);
    // Disposing of null is accepted and also clears the nilHandleErr left by the call before.
    EXPECT_EQ(MemError(), noErr);
}

TEST(Memory, FreeMemIsNeverZero)
{
    EXPECT_GT(FreeMem(), 0);
    EXPECT_LE(FreeMem(), 0x7FFFFFFF);
    // Starts at -1 so that the check for 0 proves MaxMem wrote to it.
    Size grow = -1;
    EXPECT_GT(MaxMem(&grow), 0);
    EXPECT_EQ(grow, 0);
}

} // namespace
