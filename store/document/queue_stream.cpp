// Stream form of the contents of discrete stocks: the chain of batches ("queue", "queue_slot").
#include "store/document/entity_stream.h"
#include "store/document/model_streams.h"
#include "store/model/batch.h"
#include "toolbox/memory.h"

#include <cstring>
#include <unordered_set>

namespace {

// Writes a batch as a forward object, in contrast to the chain itself, which write_queue writes
// with that argument false. When the caller flag is set, a null reference goes out in place of the
// batch.
void write_slot_reference(Stream s, Handle batch)
{
    stream_set_stored_size(s, kQueueSlotStoredSize);
    stream_write_object(s, write_queue_slot, "queue_slot", stream_caller_flag(s) ? nullptr : batch, kStoreHandle, true,
                        kQueueSlotVersion);
}

} // namespace

void write_queue(Stream stream, void *body)
{
    Handle head;
    // The body is the entity's queue field itself, a single handle, and not a block of batches.
    std::memcpy(&head, body, sizeof head);
    // Each batch once, at most as many as a chain may hold: a damaged chain cannot loop.
    std::unordered_set<Handle> seen;
    long count = 0;
    // The tests run left to right, so a handle is checked for null before it is followed, and a
    // repeated one stops the loop before it is written twice. A chain A, B, A is stored as A, B
    // and the closing null.
    for (Handle h = head; h && *h && count < kMaxBatchCount && seen.insert(h).second && !stream_error(stream);
         h = batch_record(h)->next, ++count) {
        stream_set_stored_size(stream, kQueueSlotStoredSize);
        stream_write_object(stream, write_queue_slot, "queue_slot", h, kStoreHandle, false, kQueueSlotVersion);
    }
    // This null object is the end mark that read_queue waits for. No count is stored.
    stream_write_object(stream, write_queue_slot, "queue_slot", nullptr, kStoreHandle, false, kQueueSlotVersion);
}

void read_queue(Stream stream, void *body, SInt32)
{
    if (stream_body_size(stream) < Size(sizeof(Handle)))
        return;
    Handle head = nullptr, last = nullptr;
    long count = 0;
    while (!stream_error(stream)) {
        auto h = static_cast<Handle>(stream_read_object(stream, read_queue_slot, "queue_slot", nullptr, kStoreHandle, false));
        if (!h)
            break;
        // Exactly kMaxBatchCount batches are accepted and one more is an error. The size test
        // comes before linking, because the next field of a shorter block would lie outside it.
        if (++count > kMaxBatchCount || GetHandleSize(h) < Size(sizeof(queue_slot))) {
            stream_set_error(stream, kStreamUnknownObject);
            break;
        }
        if (last)
            batch_record(last)->next = h;
        else
            head = h;
        last = h;
    }
    // Runs after an error too, so the batches linked so far stay reachable from the entity.
    std::memcpy(body, &head, sizeof head);
}

void write_queue_slot(Stream stream, void *body)
{
    auto *b = static_cast<queue_slot *>(body);
    // Four doubles of 8 bytes make 32 stored bytes. The next and items handles are left out, and
    // the order of the batches in the stream stands for the links.
    for (double v : {b->amount, b->entry_amount, b->transit_time, b->leaked})
        stream_write_big_endian(stream, &v, 8);
}

void read_queue_slot(Stream stream, void *body, SInt32)
{
    // The record in memory also has room for the handles, so it is grown first. The block may
    // move, hence the new body pointer, and the size test below catches a grow that did not
    // succeed.
    body = stream_grow_object(stream, body, Size(sizeof(queue_slot)));
    if (stream_body_size(stream) < Size(sizeof(queue_slot)))
        return;
    auto *b = static_cast<queue_slot *>(body);
    std::memset(static_cast<void *>(b), 0, sizeof *b);
    for (double *v : {&b->amount, &b->entry_amount, &b->transit_time, &b->leaked})
        stream_read_big_endian(stream, v, 8);
    // A batch starts as the end of its chain. read_queue fills in next when another batch follows.
    b->next = nullptr;
    b->items = nullptr;
}

void write_entity_queue(Stream stream, entity_struct *entity)
{
    // An inline object written directly records size 0 (files that recorded 4 still read).
    stream_write_object(stream, write_queue, "queue", &entity->queue, kStoreInline, false, kQueueVersion);
    // An empty queue has no references after it. read_entity_queue leaves at the same point, and
    // the two tests must agree or the stream gets out of step.
    if (!entity->queue)
        return;
    write_slot_reference(stream, entity->queue_slot_a);
    write_slot_reference(stream, entity->queue_slot_b);
}

void read_entity_queue(Stream stream, entity_struct *entity)
{
    // Cleared first so that a queue that is missing or not read leaves the entity with an empty
    // chain and no stale references.
    entity->queue = nullptr;
    entity->queue_slot_a = nullptr;
    entity->queue_slot_b = nullptr;
    stream_read_object(stream, read_queue, "queue", &entity->queue, kStoreInline, false, sizeof entity->queue);
    if (!entity->queue)
        return;
    entity->queue_slot_a = static_cast<Handle>(
        stream_read_object(stream, read_queue_slot, "queue_slot", &entity->queue_slot_a, kStoreHandle, true));
    entity->queue_slot_b = static_cast<Handle>(
        stream_read_object(stream, read_queue_slot, "queue_slot", &entity->queue_slot_b, kStoreHandle, true));
    // Tail, cursor and count follow the chain read: a reference to anything else is dropped.
    Handle last = nullptr;
    SInt32 count = 0;
    // Rebuilds the derived values from the chain. With batches A, B, C and a stored queue_slot_a
    // of B, queue_slot_a becomes C, since it must be the last batch. A queue_slot_b of B is kept,
    // because it may be any member or null. status_bits receives 3, the number of batches.
    for (Handle h = entity->queue; h; h = batch_record(h)->next) {
        last = h;
        ++count;
    }
    if (!chain_holds(entity, entity->queue_slot_a) || entity->queue_slot_a != last)
        entity->queue_slot_a = last;
    if (entity->queue_slot_b && !chain_holds(entity, entity->queue_slot_b))
        entity->queue_slot_b = nullptr;
    entity->status_bits = SInt16(count);
}
