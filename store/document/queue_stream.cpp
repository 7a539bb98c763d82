// Stream form of the contents of discrete stocks: the chain of batches ("queue", "queue_slot").
#include "store/document/entity_stream.h"
#include "store/document/model_streams.h"

void write_queue(Stream stream, void *body) { (void)stream; (void)body; }
void read_queue(Stream stream, void *body, SInt32 version) { (void)stream; (void)body; (void)version; }
void write_queue_slot(Stream stream, void *body) { (void)stream; (void)body; }
void read_queue_slot(Stream stream, void *body, SInt32 version) { (void)stream; (void)body; (void)version; }

void write_entity_queue(Stream stream, entity_struct *entity)
{
    stream_write_object(stream, write_queue, "queue", &entity->queue, kStoreInline, false, kQueueVersion);
}

void read_entity_queue(Stream stream, entity_struct *entity)
{
    stream_read_object(stream, read_queue, "queue", &entity->queue, kStoreInline, false, sizeof entity->queue);
}
