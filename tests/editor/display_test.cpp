#include "tform1_fixture.h"
