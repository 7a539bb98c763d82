// What a define dialog holds while it is open: a modal level, the model layer's drawing as the
// current drawing and the port it found, each given back, in that order reversed, when it closes.
#pragma once

#include "store/model/drawing_model.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw/port.h"

struct Define_Dialog_Scope {
    explicit Define_Dialog_Scope(Drawing_Handle layer)
    {
        begin_modal();
        pushed = push_drawing_model(layer);
        GetPort(&saved);
    }
    ~Define_Dialog_Scope()
    {
        if (pushed)
            pop_drawing_model();
        SetPort(saved);
        end_modal();
    }
    Define_Dialog_Scope(const Define_Dialog_Scope &) = delete;
    Define_Dialog_Scope &operator=(const Define_Dialog_Scope &) = delete;

    bool pushed = false;
    GrafPtr saved = nullptr;
};
