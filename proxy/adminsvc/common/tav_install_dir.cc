#include "tav_install_dir.h"
