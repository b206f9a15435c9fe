#include "tav_startup.h"
