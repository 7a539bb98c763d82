// The definition fixture with the listing's records attached to its model (the model was made
// before the dialogs started): an entity index made current and an equation view, a port whose
// font is fixed for measuring, and helpers for sectors, containers and arrays.
#pragma once

#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/line_texts.h"
#include "dialogs/listing/name_index.h"
#include "diagram/clipboard/undo_delete.h"
#include "diagram/frames/frame_seams.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
#include "tests/dialogs/definition_fixture.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/fonts/fonts.h"

#include <string>
#include <vector>

class ListingTest : public DefinitionTest {
public:
    GrafPort port{};

    void SetUp() override
    {
        DefinitionTest::SetUp();
        (*sim())->name_index = new_entity_index();
        set_current_entity_index((*sim())->name_index);
        (*model)->equation_view = new_equation_view();
        OpenPort(&port);
        TextFont(monaco);
    }
    void TearDown() override
    {
        clear_undo_delete(); // what a deletion kept for its undo
        ClosePort(&port);
        DefinitionTest::TearDown();
    }

    // A variable of `kind` with its object, named, and filed under its name as a rename files it.
    SInt16 var(UInt8 kind, const char *name, SInt16 v = 100, SInt16 h = 100)
    {
        const SInt16 entity = DefinitionTest::var(kind, name, v, h);
        refile(entity);
        return entity;
    }
    void refile(SInt16 entity)
    {
        entity_index_remove(entity, false);
        mark_entity_names_stale();
        entity_index_add(entity);
    }
    // A sector titled `title` at the place given, model units; answers its object.
    SInt16 sector(const char *title, SInt16 v, SInt16 h)
    {
        const SInt16 object = create_diagram_entity('g', Point{v, h}, kNoIndex, false);
        store_frame_title(object, title, SInt16(std::strlen(title) + 1));
        set_entity_name(entity_at(entity_of(object)), title, SInt16(std::strlen(title)));
        refile(entity_of(object));
        return object;
    }
    // Puts a variable into a sector (its owning sector).
    void file_in(SInt16 entity, SInt16 sector_object) { (*entity_at(entity))->sector = sector_object; }
    // Puts a variable's object inside a container; refiled in the index.
    void put_inside(SInt16 entity, SInt16 container)
    {
        entity_index_remove(entity, false);
        rec(object_of(entity)).in_container = 1;
        rec(object_of(entity)).container_index = object_of(container);
        entity_index_add(entity);
    }
    static Sset_Handle add_set(const char *name, std::vector<const char *> labels)
    {
        Sset_Handle s = new_sset();
        unprotect_sset(s);
        set_sset_name(s, new_text_handle(name));
        for (size_t i = 0; i < labels.size(); ++i)
            insert_sset_label(s, SInt32(i), new_text_handle(labels[i]));
        append_sset(reinterpret_cast<Sset_List_Handle>(model_sset_list(current_parts().model)), s);
        return s;
    }
    void make_arrayed(SInt16 entity, Sset_Handle set)
    {
        Subscript_List list = new_subscript_list(current_parts().model, 1);
        ASSERT_TRUE(append_subscript_dimension(list, set));
        (*entity_at(entity))->array_kind = kArrayedEntity;
        (*entity_at(entity))->array_info = new_array_info(list);
        ASSERT_TRUE(build_array_elements(entity, list, false));
        mark_entity_names_stale();
    }
    void set_documentation(SInt16 entity, const char *text)
    {
        Entity_Handle e = entity_at(entity);
        (*e)->document = new_text_handle(text);
        (*e)->document_length = SInt16(std::strlen(text));
    }
    void set_points(SInt16 entity, int n)
    {
        Handle x = NewHandle(Size(n) * 8), y = NewHandle(Size(n) * 8);
        for (int i = 0; i < n; ++i) {
            reinterpret_cast<double *>(*x)[i] = i;
            reinterpret_cast<double *>(*y)[i] = i * 0.5;
        }
        Entity_Handle e = entity_at(entity);
        (*e)->gf_x = x;
        (*e)->gf_y = y;
        (*e)->gf_point_count = SInt16(n);
    }
    // The whole walk of the index, by name.
    std::vector<std::string> walk(bool sectors = true)
    {
        std::vector<std::string> names;
        dialog_list_reset();
        for (SInt16 e = sectors ? entity_index_next() : entity_index_next_non_sector(); e >= 0;
             e = sectors ? entity_index_next() : entity_index_next_non_sector())
            names.push_back(entity_name(e));
        return names;
    }
    std::vector<std::string> sorted_names()
    {
        std::vector<std::string> names;
        for (SInt16 e : sorted_entity_names().order)
            names.push_back(entity_name(e));
        return names;
    }
    void rename(SInt16 entity, const char *name)
    {
        entity_index_remove(entity, false);
        set_entity_name(entity_at(entity), name, SInt16(std::strlen(name)));
        mark_entity_names_stale();
        entity_index_add(entity);
    }
    // The listing of the model in an order, as copied: one text per line.
    std::vector<std::string> listing(SInt16 order)
    {
        (*(*layer())->specs)->equation_order = order;
        rebuild_equation_view();
        std::vector<std::string> lines;
        for (SInt32 i = 0; i < equation_view_line_count(); ++i)
            lines.push_back(equation_line_text(i, kTextCopy, 0, 0));
        return lines;
    }
};
