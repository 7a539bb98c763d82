// Lists the objects of a model document's model layer, without a display, so that the smoke tests
// can check what the program saved:
//   document_objects DOCUMENT
// One line per live object: "index kind v h name" (the name of its variable, "-" without one),
// followed for a pipe by " route v,h v,h ..." (its route points in model units).
#include "diagram/diagram_start.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/pipe_geometry.h"
#include "shell/documents/batch_run.h"
#include "store/document/document_file.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/files/files.h"
#include "toolbox/resources.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: document_objects DOCUMENT\n");
        return 2;
    }
    if (InitResources() < 0) {
        std::fprintf(stderr, "document_objects: the resource file could not be opened beside the program.\n");
        return 1;
    }
    install_console_shell(stderr);
    start_batch_engine();
    start_diagram();
    FSSpec spec{};
    Open_Result opened;
    const OSErr e = path_to_fsspec(std::filesystem::absolute(argv[1]).string(), &spec);
    if (e != noErr || open_model_document(&spec, &opened) != 0 || !current_parts().model) {
        std::fprintf(stderr, "document_objects: %s could not be read\n", argv[1]);
        return 1;
    }
    Model_Handle model = current_parts().model;
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o)
            continue;
        std::string name = "-";
        if (o->alias_flag == 0)
            if (Entity_Handle entity = entity_at(entity_index_of_object(i)); entity && (**entity).name)
                name.assign(*(**entity).name, std::size_t((**entity).name_length));
        for (char &c : name)
            if (c == ' ')
                c = '_';
        std::printf("%d %c %d %d %s", i, o->kind, o->location.v, o->location.h, name.c_str());
        Pipe_Geometry g{};
        if (kind_in(o->kind, kPipeKinds) && get_pipe_geometry(i, &g) >= 0) {
            std::printf(" route");
            for (const Point &p : route_point_list(g))
                std::printf(" %d,%d", p.v, p.h);
        }
        std::printf("\n");
    }
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    dispose_book(opened.book);
    return 0;
}
