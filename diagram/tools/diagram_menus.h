// The diagram's menu items: which items of the Show pop-ups (201, 202), File, Edit, Diagram and Run
// a drawing window allows by its view mode and by what its drawing holds, set when the window is
// activated or deactivated and after a view change.
#pragma once

// The items for the current drawing window being shown active or not.
void adjust_diagram_menus(bool active);
// Item 6 of the Show pop-ups (the button commands): only the interface pop-up's, and only while
// the drawing holds a button of mode 0.
void enable_button_commands();
