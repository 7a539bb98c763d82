/*
 * Holds one process-wide hook table and one document context, both handed out by reference for
 * callers to fill. Resetting the hooks leaves the context as it was.
 */
#include "store/document/record_hooks.h"

namespace {
Record_Stream_Hooks g_hooks{};
Document_Read_Context g_context{};

constexpr UInt16 kDevRelease = 0x0400;
constexpr UInt8 kDevStage = 0x20;
} // namespace

Record_Stream_Hooks &record_stream_hooks() { return g_hooks; }

void reset_record_stream_hooks() { g_hooks = Record_Stream_Hooks{}; }

Document_Read_Context &document_read_context() { return g_context; }

bool read_from_early_dev_build()
{
    // Build 11 answers true here; build 12 belongs to the later range.
    return g_context.release == kDevRelease && g_context.stage == kDevStage && g_context.build <= 11;
}

bool read_from_late_dev_build()
{
    return g_context.release == kDevRelease && g_context.stage == kDevStage && g_context.build >= 12 &&
           g_context.build <= 14;
}
