#include "headers/GlobalExpressions.h"

SearchString gHeaderFilterExpr;
