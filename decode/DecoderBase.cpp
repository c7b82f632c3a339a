/*
 * Defines the program's one end-of-decode callback, null until a handler is installed.
 */
#include "decode/DecoderBase.h"

DecodeDoneCallback gDecodeDoneCallback = nullptr;
