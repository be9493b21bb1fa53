/*
 * A keyboard on which no key is ever waiting; reads give -1.
 */
#include "host/keyboard.h"

void keyboard_open() {}
int keyboard_hit() { return 0; }
int keyboard_read() { return -1; }
void keyboard_restore() {}
