#include "ExitTrap.h"
