#pragma once
// The persistence unit and the picture framework both name a notification
// type TNotifyEvent, with different signatures. The editor is the one place
// that uses both, so the persistence unit's alias is read under another
// name here; include this before any header that pulls in Placemnt.h.
#define TNotifyEvent TPlacementNotifyEvent
#include "services/Placemnt.h"
#undef TNotifyEvent
