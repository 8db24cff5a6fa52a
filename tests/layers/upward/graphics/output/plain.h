// A driver header that stays inside its layer.
#pragma once

#include "platform/base/wintypes.h"
