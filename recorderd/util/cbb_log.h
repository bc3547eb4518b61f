// Log lines of recorderd: "function(line)::" in front of each message, and
// " ERROR  (module|function|line): " on error paths. No levels.
#pragma once
#include <cstdio>

#define CBB_LOG(fmt, ...) printf("%s(%d)::" fmt, __func__, __LINE__, ##__VA_ARGS__)
// The same, named after the service a helper works for.
#define CBB_LOG_AS(func, fmt, ...) printf("%s(%d)::" fmt, func, __LINE__, ##__VA_ARGS__)
#define CBB_ERR(module, fmt, ...) \
    printf(" ERROR  (%s|%s|%d): " fmt, module, __func__, __LINE__, ##__VA_ARGS__)
