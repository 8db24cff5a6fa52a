// Ids shared by the French test module's resources and the tests.
#pragma once

#define IDS_GREETING 1
#define IDS_ACCENTS 17
#define IDS_EMPTY_SLOT 18
#define IDS_LAST (0xFFFF)
#define IDR_METRICS 5
#define RT_FONTMETRICS 8373
