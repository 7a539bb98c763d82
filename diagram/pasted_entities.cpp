/*
 * Keeps one paste session for the whole program, built on first use and put back to its starting
 * values by assignment.
 */
#include "diagram/pasted_entities.h"

Paste_Session &paste_session()
{
    static Paste_Session session;
    return session;
}

void reset_paste_session() { paste_session() = Paste_Session{}; }

bool paste_entities(Scrap_Record &, Sset_List_Handle) { return false; }
void make_unique_entity_name(SInt16) {}
void number_pasted_sector_title(SInt16) {}
void paste_array_element(Scrap_Record &, SInt16, SInt16) {}
void adopt_into_enclosing_container(SInt16, bool) {}
