// Fuzz target of the document reader: the input is opened as a whole document (header, type
// table, Book and DDE links), and a document that opens is checked, saved again and freed. A
// damaged or hostile document must end in a refusal, never in a crash, a hang, a leak or a huge
// allocation.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target document_fuzz
//   build-fuzz/bin/document_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/document
#include "engine/startup.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <cstdlib>
#include <cstring>

namespace {

void no_strings(StringPtr out, SInt16, SInt16) { out[0] = 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        // The services the program installs at start-up, so that a document opened here is freed
        // as the program frees it (set-ups, units, queues, posters, pads, objects' records).
        if (InitResources() < 0) // the built-in names come from the resource file beside the program
            std::abort();
        start_engine("/dev/null");
        story_services().document_prefs = book_record_prefs;
        set_string_lookup(no_strings);
        ready = true;
    }
    Handle bytes = NewHandle(Size(size));
    if (!bytes)
        return 0;
    if (size)
        std::memcpy(*bytes, data, size);
    Open_Result r;
    if (read_document_bytes(bytes, &r) == 0 && r.book) {
        if (!document_tree_sound(r.book))
            std::abort();
        Handle again = nullptr;
        if (write_document_bytes(r.book, kModelDocumentType, &again) == 0)
            DisposeHandle(again);
        set_simulation_model(nullptr);
        set_drawing_model(nullptr);
        dispose_book(r.book);
    }
    current_parts() = Current_Parts{};
    DisposeHandle(bytes);
    return 0;
}
