#include "tav_listing.h"
