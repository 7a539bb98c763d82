// The working values of the stock dialog's kinds and what is done with them: the values loaded
// from a stock or from a kind's defaults, the number fields of the conveyor and oven pages read
// and checked (the infinity word, DT as the least time, times rounded to DT), the store of the
// values into an entity, the queue choice, the outflow whose constant is a discrete stock's time,
// and the spread of a stock's units through its flow network.
#pragma once

#include "toolbox/types.h"

#include <string>

struct Stock_Values {
    double time = 1.0;         // conveyor: transit time (+208, the primary outflow's constant)
    double second = 0;         // conveyor: inflow limit (+224)
    double third = 0;          // conveyor and oven: capacity (+216)
    double capacity = 0;       // oven: fill time (+232; 0 stored means no limit)
    bool unlimited = false;    // oven: no fill limit
    double time2 = 1.0;        // oven: cook time (+224, the first outflow's constant)
    double queue_choice = 0;   // conveyor and oven: 0 or INF (+240)
    bool non_negative = false; // stock: flag bit 0
    bool option15 = false;     // conveyor: flag bit 4
    bool option16 = false;     // every kind but 'A': flag bit 1
    bool outflow_varies = false;
    bool one_equation = true;  // the one-equation flag stored with the values
};

// The working values of `kind` for the entity: its own stored values (from_entity), or the
// kind's defaults.
Stock_Values load_stock_values(SInt16 entity, UInt8 kind, bool from_entity);

// Whether the time-carrying outflow of the stock varies: its primary outflow's equation does not
// reduce to a constant, or, for an arrayed conveyor or oven, the outflow is arrayed otherwise.
bool stock_outflow_varies(SInt16 entity, UInt8 kind);

// "INF" in any case, blanks around it allowed.
bool check_number_or_inf(const char *text);
double parse_number_or_inf(const char *text); // +infinity for the word, else the number

// One parameter field's text checked: `text` to a value, or the item of list 2000 that refuses
// it (0 when accepted).
struct Field_Check {
    double value = 0;
    SInt16 refusal = 0;   // message item of list 2000
    bool below_dt = false; // the refusal is the below-DT message (DT follows it)
};
Field_Check check_stock_field(const std::string &text, bool allow_infinity, SInt16 empty_item, SInt16 bad_item);
// The below-DT message: the text of the item followed by DT printed "%10.2f." (DT at least 1)
// or "%10.6f.".
std::string below_dt_message(SInt16 item, double dt);

// Writes the values into the entity's parameters and flag word for its kind (bits 0x2000, 0x80
// and 0x40 of the flags are kept).
void store_stock_values(SInt16 entity, const Stock_Values &values);

// Gives the stock's units (and its flows the stock's units per time unit) to its whole flow
// network; a flow with a unit conversion takes them but the walk does not pass through it.
void spread_stock_units(SInt16 stock, Handle units);
// The same from every stock of the current model, each with its own units.
void spread_stock_units_all();

// Makes the flow's constant `value` under kind `letter` (an arrayed flow: every element) and
// then gives the flow that kind; false for an invalid flow.
bool set_flow_constant_as_kind(SInt16 flow, UInt8 letter, double value);

// A conveyor's transit time (an oven's cook time) set to `value` and given to its time-carrying
// outflow as that flow's constant; nothing when that outflow's equation varies.
void set_l_stock_outflow_value(SInt16 conveyor, double value);
void set_z_stock_outflow_value(SInt16 oven, double value);

// Every flow of a stock takes the stock's units per time unit again (after the time unit changed).
void update_stock_flow_units();
