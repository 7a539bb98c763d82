// Fuzz target of the diagram clipboard stream ('QRLS'): the input is offered on the clipboard as
// the private flavour, the way any program on the desktop can offer it, and pasted into the model
// layer and then the process layer of a fresh model, which is then freed. A damaged or hostile
// stream must end in a refusal, never in a crash, a hang, a leak or a huge allocation.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_FUZZ=ON
//   cmake --build build-fuzz --target clipboard_fuzz
//   build-fuzz/bin/clipboard_fuzz -max_total_time=600 -max_len=65536 corpus-dir tests/fuzz/corpus/clipboard
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/clipboard/paste_placement.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/selection.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/stream/dependents.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <cstdlib>

namespace {

void no_strings(StringPtr out, SInt16, SInt16) { out[0] = 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const UInt8 *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setenv("QUOREL_HEADLESS", "1", 1); // alerts are told, never waited for
        if (InitResources() < 0)
            std::abort();
        start_diagram();
        set_string_lookup(no_strings);
        ready = true;
    }
    Model_Handle model = new_model();
    if (!model)
        return 0;
    set_simulation_model(model_simulation(model));
    current_parts().model = model;
    for (Drawing_Handle drawing : {model_layer_drawing(model), process_layer_drawing(model)}) {
        set_drawing_model(drawing);
        ZeroScrap();
        PutScrap(SInt32(size), kScrapStream, data);
        read_private_scrap();
        reset_paste_placement();
        if (Stream s = open_scrap_stream()) {
            paste_stream(drawing, s);
            close_scrap_stream(s);
        }
        deselect_all();
    }
    link_pending_dependents();
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    release_model(model);
    dispose_scrap();
    ZeroScrap();
    return 0;
}
