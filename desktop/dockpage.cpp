#include "desktop/dockpage.h"
