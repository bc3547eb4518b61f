// The daemon's side of the video pipeline, brought up once after the media
// framework has been started: request channel, AV region, init-done report,
// camera streams and the start-up video commands.
#pragma once

struct CbbContext;
struct StreamConfig;

// How long the framework may take to answer its readiness poll and to
// report its initialisation done before the board's recovery path runs.
enum { MCFW_ANSWER_LIMIT_MS = 120000 };

// 0 when the steps ran (also when a camera failed), -1 when the channel
// cannot be opened or the AV region cannot be mapped.
int Init_SystemEnv(CbbContext *envp, StreamConfig *cfg);
// The same with another answer limit (tests).
int Init_SystemEnvWithin(CbbContext *envp, StreamConfig *cfg, int limit_ms);
