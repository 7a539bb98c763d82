// A stand-in for the subsystems that diagram editing reaches through the store's tables: while
// installed it records every call of the creation and disposal seams (sectors, frames, devices,
// buttons, stories, loop pages, the Restore menu, menu items and the Run menu's title) as a line
// of text, and answers the queries from its fields.
#pragma once

#include "store/model/services.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

struct Seam_Recorder {
    std::vector<std::string> calls;
    std::vector<std::pair<std::pair<SInt16, SInt16>, bool>> menu_items; // ((menu, item), enabled)
    std::vector<SInt16> run_titles;
    bool has_pads = false;
    Rect pads{0, 0, 0, 0};
    SInt16 linked_device = -1; // what linked_device_of answers
    static Seam_Recorder *current;

    Seam_Recorder()
    {
        current = this;
        Editing_Services &e = editing_services();
        e.new_sector = [](SInt16 o) { note("new_sector", o); };
        e.release_sector_contents = [](SInt16 o) { note("release_sector_contents", o); };
        e.detach_frame_movie = [](SInt16 o) { note("detach_frame_movie", o); };
        Device_Services &d = device_services();
        d.init_device_record = [](SInt16 o) { note("init_device_record", o); };
        d.unlink_flash_from_switch = [](Drawing_Handle, SInt16 o) { note("unlink_flash_from_switch", o); };
        d.drop_lid_links = [](SInt16 o) { note("drop_lid_links", o); };
        d.linked_device_of = [](SInt16) { return current->linked_device; };
        Presentation_Services &p = presentation_services();
        p.init_button_object = [](SInt16 o) { note("init_button_object", o); };
        p.unlink_sector_buttons = [](Drawing_Handle, SInt16 o) { note("unlink_sector_buttons", o); };
        p.relink_button_variable = [](SInt16 o) { note("relink_button_variable", o); };
        p.adjust_restore_menu = [] { note("adjust_restore_menu", -1); };
        Story_Services &s = story_services();
        s.remove_act_button = [](Handle, Drawing_Handle, SInt16 o) { note("remove_act_button", o); };
        s.remove_entity_object_link = [](Handle, SInt16 e) { note("remove_entity_object_link", e); };
        s.remove_object_from_stories = [](Drawing_Handle, SInt16 o) { note("remove_object_from_stories", o); };
        Pad_Services &pads = pad_services();
        pads.purge_stale_loop_pages = [] { note("purge_stale_loop_pages", -1); };
        pads.window_pads_bounds = [](Rect *r) {
            *r = current->pads;
            return current->has_pads;
        };
        shell_extras().enable_menu_item = [](SInt16 menu, SInt16 item, bool on) {
            current->menu_items.push_back({{menu, item}, on});
        };
        shell_extras().retitle_run_menu = [](SInt16 n) { current->run_titles.push_back(n); };
    }
    ~Seam_Recorder() { current = nullptr; }
    Seam_Recorder(const Seam_Recorder &) = delete;
    Seam_Recorder &operator=(const Seam_Recorder &) = delete;

    static void note(const char *what, SInt16 index) { current->calls.push_back(std::string(what) + " " + std::to_string(index)); }

    bool called(const std::string &line) const { return std::find(calls.begin(), calls.end(), line) != calls.end(); }
    // The last state a menu item was given: 1 enabled, 0 disabled, -1 never touched.
    int menu_state(SInt16 menu, SInt16 item) const
    {
        for (auto it = menu_items.rbegin(); it != menu_items.rend(); ++it)
            if (it->first == std::make_pair(menu, item))
                return it->second ? 1 : 0;
        return -1;
    }
    void clear()
    {
        calls.clear();
        menu_items.clear();
        run_titles.clear();
    }
};

inline Seam_Recorder *Seam_Recorder::current = nullptr;
