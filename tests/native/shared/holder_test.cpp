/*
 * Checks what can be told about the program that serves the pipe at kPipePath, on the in-memory
 * platform. Each test registers a server in world.pipes, and a process in world.processes where a
 * program path is wanted, then asks through the Platform taken from that same world. The world
 * also counts the probes and keeps their flags.
 */
#include "shared/holder.h"

#include <gtest/gtest.h>

#include "platform/memory/world.h"

namespace tavrel {
namespace {

class PipeHolder : public testing::Test {
 protected:
  memory::World world;
  // Has to stay below world, because members are initialized in order of declaration.
  Platform platform = world.platform();
};

TEST_F(PipeHolder, NoPipeOrABusyOneCantBeTold) {
  EXPECT_EQ(pipe_server_pid(platform), std::nullopt);
  EXPECT_EQ(describe_pipe_holder(platform), "which program couldn't be told");
  world.pipes.serve(kPipePath, 77, /*busy=*/true);
  EXPECT_EQ(describe_pipe_holder(platform), "which program couldn't be told");
}

TEST_F(PipeHolder, NamesTheProcessAndItsProgram) {
  world.pipes.serve(kPipePath, 77);
  world.processes.add_process(77, "C:\\Evil\\holder.exe");
  EXPECT_EQ(describe_pipe_holder(platform), "process 77, C:\\Evil\\holder.exe");
  // The pipe still reports 77, so the id is kept and the program alone becomes unknown.
  world.processes.end_process(77);  // gone between the probe and the look-up
  EXPECT_EQ(describe_pipe_holder(platform), "process 77, its program unknown");
}

TEST_F(PipeHolder, ProcessIdZeroNeverCounts) {
  // A served pipe that reports 0 gives nullopt, just as no pipe does.
  world.pipes.serve(kPipePath, 0);
  EXPECT_EQ(pipe_server_pid(platform), std::nullopt);
}

TEST_F(PipeHolder, EveryDescriptionProbesOnce) {
  world.pipes.serve(kPipePath, 5);
  describe_pipe_holder(platform);
  describe_pipe_holder(platform);
  // Two calls make two probes: no answer is remembered.
  EXPECT_EQ(world.pipes.probes(), 2);
  // A squatting server may identify the prober, never act as it:
  // SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION on each probe.
  EXPECT_EQ(world.pipes.client_flags(), (std::vector<uint32_t>{0x00110000u, 0x00110000u}));
}

}  // namespace
}  // namespace tavrel
