#pragma once

// Each verb of kaleondat-cli lives in a file of its own; argv[0] of `args` is the verb.
// Exit status: 0 success, 1 the work failed or was stopped, 2 usage error or unopenable file
// (run-task adds 75: retrying may help).
int RunJobVerb(int argc, char** argv);
int RunProbeVerb(int argc, char** argv);
int RunFormatsVerb(int argc, char** argv);
int RunConvertVerb(int argc, char** argv);
int RunPlanVerb(int argc, char** argv);
int RunRunTaskVerb(int argc, char** argv);
int RunCollectVerb(int argc, char** argv);
int RunPlayVerb(int argc, char** argv);
int RunWorkerVerb(int argc, char** argv);
