// The event record, the queue and its masks, the mouse and keyboard state, keys and ticks.
#include <gtest/gtest.h>

#include <cstddef>

#include "toolbox/backend/backend.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

namespace {

class EventsQueue : public ::testing::Test {
protected:
    // The argument is the starting tick count. The clock moves only as the tests tell it, so event
    // times can be checked exactly: 5000 at first, 5030 after advance_ticks(30).
    void SetUp() override { start_test_session(5000); }
    void TearDown() override { end_test_session(); }
};

// Takes events until none is left and answers their kinds in order. The queue is empty afterwards,
// which lets a loop of cases start each one afresh. Messages are not kept, so the keys 'a', 'b'
// and 'c' look alike in the result.
std::vector<EventKind> queued_kinds()
{
    std::vector<EventKind> kinds;
    EventRecord e;
    while (GetNextEvent(everyEvent, &e))
        kinds.push_back(e.what);
    return kinds;
}

} // namespace

TEST_F(EventsQueue, RecordKeepsTheClassicSixteenByteLayout)
{
    // The four-byte message sits at offset 2, which natural alignment would move to 4, so the
    // record has to be packed to two bytes. The fields then take 2 + 4 + 4 + 4 + 2 = 16 bytes.
    EXPECT_EQ(sizeof(EventRecord), 16u);
    EXPECT_EQ(offsetof(EventRecord, what), 0u);
    EXPECT_EQ(offsetof(EventRecord, message), 2u);
    EXPECT_EQ(offsetof(EventRecord, when), 6u);
    EXPECT_EQ(offsetof(EventRecord, where), 10u);
    EXPECT_EQ(offsetof(EventRecord, modifiers), 14u);
}

TEST_F(EventsQueue, FlushEventsHonoursItsMasks)
{
    struct Case {
        // Events in which are removed from the front until one in stop is met; that one and those
        // behind it stay. With keyDownMask and diskMask, 'a' and 'b' go, the mouse-down between
        // them is passed over, the disk event ends the flush and 'c' survives. With everyEvent and
        // mDownMask only 'a' goes, though the mouse-down is in which too.
        EventMask which, stop;
        std::vector<EventKind> left;
    };
    // Queue: key, mouse down, key, disk, mouse up, key
    const Case cases[] = {
        {keyDownMask, 0, {mouseDown, diskEvt, mouseUp}},
        {everyEvent, 0, {}},
        {everyEvent, mDownMask, {mouseDown, keyDown, diskEvt, mouseUp, keyDown}},
        {keyDownMask, diskMask, {mouseDown, diskEvt, mouseUp, keyDown}},
        {mDownMask | mUpMask, 0, {keyDown, keyDown, diskEvt, keyDown}},
        {0, 0, {keyDown, mouseDown, keyDown, diskEvt, mouseUp, keyDown}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PostEvent(keyDown, 'a'), noErr);
        EXPECT_EQ(PostEvent(mouseDown, 0), noErr);
        EXPECT_EQ(PostEvent(keyDown, 'b'), noErr);
        EXPECT_EQ(PostEvent(diskEvt, 0), noErr);
        EXPECT_EQ(PostEvent(mouseUp, 0), noErr);
        EXPECT_EQ(PostEvent(keyDown, 'c'), noErr);
        FlushEvents(c.which, c.stop);
        EXPECT_EQ(queued_kinds(), c.left) << "which " << c.which << " stop " << c.stop;
    }
}

TEST_F(EventsQueue, MasksChooseWhatIsTakenAndWhatIsPosted)
{
    PostEvent(mouseDown, 0);
    PostEvent(keyDown, 'x');
    EventRecord e;
    // The mouse-down is older but not in the mask, so it is passed over and keeps its place in the
    // queue.
    ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ(e.message & charCodeMask, UInt32('x'));
    EXPECT_FALSE(GetNextEvent(keyDownMask, &e));
    // A call that finds nothing still fills the record, with a null event, so the old key-down
    // does not linger in it.
    EXPECT_EQ(e.what, nullEvent);
    // EventAvail looks without taking.
    ASSERT_TRUE(EventAvail(everyEvent, &e));
    EXPECT_EQ(e.what, mouseDown);
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, mouseDown);
    EXPECT_EQ(e.when, 5000u);
    // Key-up events are off until the system mask lets them in.
    EXPECT_EQ(PostEvent(keyUp, 0), evtNotEnb);
    // This mask works when an event is posted, unlike the one given to GetNextEvent, which chooses
    // among events already queued. A kind it leaves out is refused with evtNotEnb.
    SetEventMask(everyEvent);
    EXPECT_EQ(PostEvent(keyUp, 0), noErr);
    // Shuts key-up events out again, as they were at the start of the test.
    SetEventMask(EventMask(everyEvent & ~keyUpMask));
    FlushEvents(everyEvent, 0);
}

TEST_F(EventsQueue, WaitNextEventReturnsAtOnceHeadlessAndTicksComeFromTheTestClock)
{
    EventRecord e;
    // The sleep of 60 ticks is neither waited out nor added to the test clock: the null event is
    // still stamped 5000.
    EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 60, nullptr));
    EXPECT_EQ(e.what, nullEvent);
    EXPECT_EQ(e.when, 5000u);
    // The clock moves before the click is posted, so the click carries 5030.
    advance_ticks(30);
    post_click(Point{300, 300});
    ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 60, nullptr));
    EXPECT_EQ(e.what, mouseDown);
    EXPECT_EQ(e.when, 5030u);
    EXPECT_EQ(e.where.v, 300);
    EXPECT_EQ(e.modifiers & btnState, 0); // the button is down at a mouse-down
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    EXPECT_EQ(e.what, mouseUp);
    // The bit means that the button is up, so it is clear at the press and set at the release.
    EXPECT_NE(e.modifiers & btnState, 0);
}

TEST_F(EventsQueue, DoubleClickComesWithinTheDoubleClickTime)
{
    post_double_click(Point{200, 200});
    EventRecord first, second, e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &first));
    ASSERT_TRUE(GetNextEvent(mDownMask, &second));
    // The times are unsigned, so the later one must come first; the other way round the difference
    // would wrap to a huge number.
    EXPECT_LE(second.when - first.when, GetDblTime());
    EXPECT_TRUE(EqualPt(first.where, second.where));
    // Only mouse-downs have been taken so far; this clears whatever else the double click left in
    // the queue.
    FlushEvents(everyEvent, 0);
    EXPECT_FALSE(GetNextEvent(everyEvent, &e));
}

TEST_F(EventsQueue, ButtonStillDownAndWaitMouseUpFollowTheScript)
{
    post_drag(Point{100, 100}, Point{150, 160}, 2);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    ASSERT_EQ(e.what, mouseDown);
    EXPECT_TRUE(Button());
    Point p;
    int loops = 0;
    while (StillDown())
        loops++;
    EXPECT_EQ(loops, 1); // the first move; the second look takes the second move, the third the release
    get_global_mouse(&p);
    // A Point is v first, so the drag's end {150, 160} is v 150 and h 160.
    EXPECT_EQ(p.v, 150);
    EXPECT_EQ(p.h, 160);
    // The button's state follows the release once StillDown has met it, even though the mouse-up
    // event itself has not been taken.
    EXPECT_FALSE(Button());
    // The release waits in the queue until WaitMouseUp or GetNextEvent takes it.
    ASSERT_TRUE(EventAvail(mUpMask, &e));
    // Posted while the first drag's mouse-up still waits, so the next event taken with both masks
    // is that older release and not the new press.
    post_drag(Point{10, 10}, Point{20, 20}, 1);
    ASSERT_TRUE(GetNextEvent(mDownMask | mUpMask, &e));
    EXPECT_EQ(e.what, mouseUp);
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    // Unlike StillDown, which left the mouse-up in the queue, WaitMouseUp removes it when it
    // answers false, so nothing is found below.
    while (WaitMouseUp()) {
    }
    EXPECT_FALSE(EventAvail(mUpMask, &e));
}

TEST_F(EventsQueue, GetMouseAnswersInTheCurrentPort)
{
    // The content's top left corner is at v 100, h 200 on the screen, so the global point {130,
    // 250} is 30, 50 in the window.
    Rect r = {100, 200, 200, 400};
    WindowPtr w = NewWindow(nullptr, &r, nullptr, true, documentProc, in_front_of_all(), false, 0);
    post_mouse_move(Point{130, 250});
    // The move is only input waiting to be handled until this runs; GetMouse is asked after it has
    // taken effect.
    run_until_idle();
    SetPort(w);
    Point p;
    GetMouse(&p);
    EXPECT_EQ(p.v, 30);
    EXPECT_EQ(p.h, 50);
}

TEST_F(EventsQueue, KeysCarryKeyCodeCharacterAndModifiers)
{
    struct Case {
        UInt8 key_code;
        UInt8 ch;
    };
    const Case cases[] = {
        {kReturnKeyCode, kReturnCharCode},       {kEnterKeyCode, kEnterCharCode},
        {kEscapeKeyCode, kEscapeCharCode},       {kTabKeyCode, kTabCharCode},
        {kBackspaceKeyCode, kBackspaceCharCode}, {kForwardDeleteKeyCode, kDeleteCharCode},
        {kHomeKeyCode, kHomeCharCode},           {kEndKeyCode, kEndCharCode},
        {kPageUpKeyCode, kPageUpCharCode},       {kPageDownKeyCode, kPageDownCharCode},
        {kLeftArrowKeyCode, kLeftArrowCharCode}, {kRightArrowKeyCode, kRightArrowCharCode},
        {kUpArrowKeyCode, kUpArrowCharCode},     {kDownArrowKeyCode, kDownArrowCharCode},
        {0x01, 's'},                             {0x12, '1'},
    };
    for (const Case &c : cases) {
        // Command is held for each key to show that it appears in the modifiers and leaves the
        // character as it is.
        post_key_code(c.key_code, cmdKey);
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
        // The message holds the key code in its second byte and the character in its lowest, hence
        // the shift by 8.
        EXPECT_EQ((e.message & keyCodeMask) >> 8, c.key_code);
        EXPECT_EQ(e.message & charCodeMask, c.ch) << "key code " << int(c.key_code);
        EXPECT_EQ(e.modifiers & (cmdKey | shiftKey | optionKey | controlKey), cmdKey);
        EXPECT_EQ(KeyTranslate(nullptr, c.key_code, nullptr) & 0xFF, c.ch);
    }
    // Shift and caps lock give the shifted character; option does not change it.
    EXPECT_EQ(KeyTranslate(nullptr, UInt16(0x01 | (shiftKey & 0xFF00)), nullptr), UInt32('S'));
    // Modifiers go in the high byte above the key code: shiftKey is 0x0200, so this passes 0x0212.
    EXPECT_EQ(KeyTranslate(nullptr, UInt16(0x12 | shiftKey), nullptr), UInt32('!'));
    EXPECT_EQ(KeyTranslate(nullptr, UInt16(0x01 | alphaLock), nullptr), UInt32('S'));
    // Caps lock raises letters only: 's' becomes 'S', but '1' stays '1' where shift gives '!'.
    EXPECT_EQ(KeyTranslate(nullptr, UInt16(0x12 | alphaLock), nullptr), UInt32('1'));
    EXPECT_EQ(KeyTranslate(nullptr, UInt16(0x01 | optionKey), nullptr), UInt32('s'));

    // Typed text: one key-down per character, shift where the character needs it.
    post_typed_text("aB?");
    EventRecord e;
    const UInt8 expected[] = {'a', 'B', '?'};
    for (UInt8 ch : expected) {
        ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
        EXPECT_EQ(e.message & charCodeMask, ch);
        // Of the three characters only 'a' is typed without shift; 'B' and '?' both need it.
        EXPECT_EQ((e.modifiers & shiftKey) != 0, ch != 'a');
    }
}

TEST_F(EventsQueue, GetKeysShowsHeldModifiers)
{
    Raw_Input in;
    // This input changes only which modifiers are held, with no key event to carry them, so the
    // test reads the keyboard state instead of the queue.
    in.kind = Input_Kind::modifiers;
    in.modifiers = cmdKey | optionKey;
    post_raw_input(in);
    run_until_idle();
    KeyMap keys;
    GetKeys(keys);
    EXPECT_TRUE(key_map_has(keys, kCommandKeyCode));
    EXPECT_TRUE(key_map_has(keys, kOptionKeyCode));
    EXPECT_FALSE(key_map_has(keys, kShiftKeyCode));
    // The same state read as a modifier mask; it has to agree with the key map, which is looked up
    // by key code.
    EXPECT_EQ(current_modifiers() & (cmdKey | optionKey | shiftKey), cmdKey | optionKey);
}

TEST_F(EventsQueue, FocusChangesBecomeSuspendAndResume)
{
    post_focus(false);
    post_focus(true);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(osMask, &e));
    EXPECT_EQ(e.what, osEvt);
    // The top byte tells which kind of system event this is, and a low flag tells resume from
    // suspend: clear here, set in the next event.
    EXPECT_EQ(e.message >> 24, suspendResumeMessage);
    EXPECT_EQ(e.message & resumeFlag, 0u);
    ASSERT_TRUE(GetNextEvent(osMask, &e));
    EXPECT_EQ(e.message & resumeFlag, UInt32(resumeFlag));
    EXPECT_NE(e.message & convertClipboardFlag, 0u);
}

TEST_F(EventsQueue, FullQueueDropsItsOldestEvent)
{
    for (UInt32 i = 0; i < 150; i++)
        PostEvent(keyDown, i);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(everyEvent, &e));
    // The messages run from 0 to 149 and the queue holds 100, so 0 to 49 were pushed out and 50 is
    // now the oldest.
    EXPECT_EQ(e.message, 50u); // 100 kept: the last ones
    FlushEvents(everyEvent, 0);
    // Read beforehand because beeps may already have been counted; only the increase matters.
    UInt32 before = beep_count();
    SysBeep(1);
    EXPECT_EQ(beep_count(), before + 1);
}

TEST_F(EventsQueue, DroppedFilesAndCloseRequestsWaitForTheProgram)
{
    post_file_drop("/tmp/first.QRM");
    // Several files in one call stay together as one drop, and a separate call makes a separate
    // drop, so the three paths are taken in two steps.
    post_files_drop({"/tmp/second.QRM", "/tmp/third.QRM"});
    post_close_request();
    std::vector<std::string> paths;
    ASSERT_TRUE(take_dropped_files(&paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/first.QRM"}));
    // The vector still holds the first path here; the call replaces its contents and does not
    // append to them.
    ASSERT_TRUE(take_dropped_files(&paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/second.QRM", "/tmp/third.QRM"})) << "one drop, its files in order";
    EXPECT_FALSE(take_dropped_files(&paths));
    EXPECT_TRUE(take_close_request());
    // Taking the request used it up, so one request is answered once.
    EXPECT_FALSE(take_close_request());
}
