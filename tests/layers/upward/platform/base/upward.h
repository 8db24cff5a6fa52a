// A platform header that reaches up into GDI: the layer check must refuse it.
#pragma once

#include "platform/gdi/wingdi.h"
