#include "driver/usage.h"

void show_usage() {}
