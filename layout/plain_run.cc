#include "layout/plain_run.h"
