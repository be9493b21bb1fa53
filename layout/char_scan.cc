#include "layout/char_scan.h"
