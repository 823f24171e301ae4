#include "codec/QvGIF.h"
