function two_builds(this_dir, another_dir)
  % The files of two builds in one process: this_dir's, and another_dir's
  % rowshare.oct, linked to a library of another name, as a build of other
  % sources names it. Each file runs on the library it was linked with, and
  % so on its own pool, never on the other build's, which Octave already
  % holds: this build's mixstep.oct, called first, keeps it loaded. The same
  % bits from both, and no thread left once both are dropped.
  addpath(this_dir);
  restore = onCleanup(@() restore_setup(another_dir));
  setenv('MEXKERNELS_NUM_THREADS', '4');
  setenv('MEXKERNELS_TEST_GRAIN', '2');
  calls = parallel_calls(1);
  [shares, mixing] = deal(calls(1), calls(3));
  baseline = process_threads();
  call_named(mixing.name, mixing.args, mixing.nout);
  expected = call_named(shares.name, shares.args, shares.nout);
  assert(process_threads() == baseline + 3, 'this build: %d threads', process_threads() - baseline);

  addpath(another_dir);
  assert(strcmp(which(shares.name), fullfile(another_dir, [shares.name '.oct'])), '%s is not the other build''s', ...
         shares.name);
  outs = call_named(shares.name, shares.args, shares.nout);
  assert_bits(outs{1}, expected{1}, 'the other build''s rowshare');
  libraries = {kernel_library(this_dir), kernel_library(another_dir)};
  assert(all(cellfun(@is_mapped, libraries)), 'not both libraries are loaded');
  assert(process_threads() == baseline + 6, '%d threads: the other build''s rowshare ran on this build''s pool', ...
         process_threads() - baseline);
  call_named(mixing.name, mixing.args, mixing.nout);
  assert(process_threads() == baseline + 6, 'two builds: %d threads, not 6', process_threads() - baseline);

  clear(shares.name, mixing.name);
  assert(! any(cellfun(@is_mapped, libraries)), 'a library is loaded with no kernel file');
  left = process_threads(baseline);
  assert(left == baseline, '%d threads left, %d before', left, baseline);
  printf('two_builds: each build''s file on its own library and pool\n');
end

function restore_setup(another_dir)
  unsetenv('MEXKERNELS_NUM_THREADS');
  unsetenv('MEXKERNELS_TEST_GRAIN');
  rmpath(another_dir);
end
