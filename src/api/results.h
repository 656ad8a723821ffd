/*
 * Names the int32_t results of a call: zero for success, a distinct negative code per failure,
 * with -4 unused.
 */
#pragma once

#include <cstdint>

namespace nvx::api {

constexpr int32_t ResultOk = 0;
constexpr int32_t ResultNoNetwork = -1;
constexpr int32_t ResultLinkFailed = -2;
constexpr int32_t ResultSendFailed = -3;
constexpr int32_t ResultNoInput = -5;
constexpr int32_t ResultNotSupported = -6;
constexpr int32_t ResultInternalError = -7;
constexpr int32_t ResultBusy = -8;

}  // namespace nvx::api
