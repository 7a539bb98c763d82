/*
 * Makes batch handles and splices them into an entity's singly linked chain. Linking and unlinking
 * keep head, tail, cursor and count in step, while the amounts are left to the caller. Batches
 * carry no back link, so a search or a removal walks from the head. An unlinked batch is not
 * freed: whoever took it out then owns it.
 */
#include "store/model/batch.h"

#include "store/containers/blocks.h"
#include "toolbox/memory.h"

Handle make_batch(double amount)
{
    Handle batch = NewHandleClear(Size(sizeof(queue_slot)));
    if (!batch)
        return nullptr;
    queue_slot *b = batch_record(batch);
    b->amount = amount;
    b->entry_amount = amount;
    return batch;
}

void free_batch_items(queue_slot *batch)
{
    if (batch->items)
        list_dispose(batch->items);
    batch->items = nullptr;
}

void free_batch(Handle batch)
{
    if (!batch)
        return;
    free_batch_items(batch_record(batch));
    DisposeHandle(batch);
}

LIST *new_batch_items(SInt32 slots)
{
    return list_create(nullptr, slots < 1 ? 1 : slots, SInt32(sizeof(Batch_Item)), kElementValue);
}

bool chain_holds(const entity_struct *entity, Handle batch)
{
    for (Handle b = entity->queue; b; b = batch_record(b)->next)
        if (b == batch)
            return true;
    return false;
}

bool link_batch(entity_struct *entity, Handle batch, Handle before)
{
    queue_slot *record = batch_record(batch);
    // Appending goes through the tail and needs no walk; on an empty chain the batch becomes head
    // and tail alike. The cursor stays as it was.
    if (!before) {
        record->next = nullptr;
        if (entity->queue_slot_a)
            batch_record(entity->queue_slot_a)->next = batch;
        else
            entity->queue = batch;
        entity->queue_slot_a = batch;
        ++entity->status_bits;
        return true;
    }
    Handle previous = nullptr;
    for (Handle b = entity->queue; b; previous = b, b = batch_record(b)->next) {
        if (b != before)
            continue;
        record->next = before;
        if (previous)
            batch_record(previous)->next = batch;
        else
            entity->queue = batch;
        ++entity->status_bits;
        return true;
    }
    return false;
}

bool unlink_batch_from_chain(entity_struct *entity, Handle batch)
{
    Handle previous = nullptr;
    for (Handle b = entity->queue; b; previous = b, b = batch_record(b)->next) {
        if (b != batch)
            continue;
        Handle next = batch_record(b)->next;
        if (previous)
            batch_record(previous)->next = next;
        else
            entity->queue = next;
        if (entity->queue_slot_a == batch)
            entity->queue_slot_a = previous;
        // The cursor steps on to the successor: with chain A, B, C and the cursor on B, removing B
        // leaves it on C.
        if (entity->queue_slot_b == batch)
            entity->queue_slot_b = next;
        batch_record(b)->next = nullptr;
        if (entity->status_bits > 0)
            --entity->status_bits;
        return true;
    }
    return false;
}

void forget_batch_chain(entity_struct *entity)
{
    entity->status_bits = 0;
    entity->queue = nullptr;
    entity->queue_slot_a = nullptr;
    entity->queue_slot_b = nullptr;
}

void free_batch_chain(entity_struct *entity)
{
    Handle b = entity->queue;
    while (b) {
        // Read before the free, which takes the link away with the batch.
        Handle next = batch_record(b)->next;
        free_batch(b);
        b = next;
    }
    forget_batch_chain(entity);
}

Handle batch_at(const entity_struct *entity, SInt32 position)
{
    Handle b = entity->queue;
    for (SInt32 i = 0; b && i < position; ++i)
        b = batch_record(b)->next;
    // A negative position skips the loop with the head still in b, so it needs its own test.
    return position < 0 ? nullptr : b;
}
