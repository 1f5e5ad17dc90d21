#include "catalogue/id3v2.h"
