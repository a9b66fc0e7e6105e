// cpu/m68k_handlers.h — the one description of every 68000 instruction group,
// as inline templates over POOL (see cpu/m68k_internal.h). The interpreter's
// handlers instantiate them in m68k_handlers.cpp; recompiled code includes
// this header and calls them with constant opcodes, so the decode folds away.
#pragma once
#include "cpu/m68k_ops_arith.h"
#include "cpu/m68k_ops_control.h"
#include "cpu/m68k_ops_move.h"
#include "cpu/m68k_ops_muldiv.h"
#include "cpu/m68k_ops_shift.h"
