#include "tav_path_check.h"
