function one_pool(native_dir, mex_dir)
  % Every kernel through the .oct files of native_dir and through the MEX
  % files of mex_dir in one process, both loaded at once (the MEX files
  % copied as mex_NAME.mex with their library): the worker threads are the
  % process's, so that however many files ran, no more than
  % configuredThreads() - 1 run beside Octave's own. They stay while any
  % kernel file holds the library they run (a MEX file's unload hook stops
  % them, and the next call starts them again); the last file dropped takes
  % the library and its threads. Octave then quits with every file loaded.
  copies = tempname();
  mkdir(copies);
  names = {'rowshare', 'mixstep', 'driftgrad', 'driftgradbatch'};
  for k = 1:numel(names)
    copyfile(fullfile(mex_dir, [names{k} '.mex']), fullfile(copies, ['mex_' names{k} '.mex']));
  end
  copyfile(kernel_library(mex_dir), copies);
  addpath(native_dir);
  addpath(copies);
  restore = onCleanup(@() drop_copies(copies));
  library = kernel_library(native_dir);
  calls = parallel_calls(1);
  baseline = process_threads();

  % MEXKERNELS_NUM_THREADS 4, then unset (every CPU): calls in small uneven
  % chunks take every thread the setting allows.
  cpus = nproc();
  run_both(calls, '4', 4, baseline);
  run_both(calls, '', cpus, baseline);

  mex_names = strcat('mex_', names);
  clear(mex_names{:});
  assert(process_threads(baseline) == baseline, 'threads left with the MEX files dropped');
  assert(is_mapped(library), 'the library went with the MEX files while the .oct files hold it');
  call_named(calls(1).name, calls(1).args, calls(1).nout);
  assert(process_threads() == baseline + cpus - 1, 'the next call started %d threads, not %d', ...
         process_threads() - baseline, cpus - 1);
  for k = 1:numel(names)
    clear(names{k});
    if (k < numel(names))
      assert(is_mapped(library), 'the library went with %s.oct, before the last .oct file', names{k});
      assert(process_threads() == baseline + cpus - 1, '%d threads after %s.oct, not %d', ...
             process_threads() - baseline, names{k}, cpus - 1);
    end
  end
  assert(! is_mapped(library), 'the library is loaded with no kernel file');
  left = process_threads(baseline);
  assert(left == baseline, '%d threads left with the library, %d before', left, baseline);

  run_both(calls, '', cpus, baseline);
  printf('one_pool: %d calls through %d .oct and %d MEX files, at most %d threads beside Octave''s\n', ...
         numel(calls), numel(names), numel(names), cpus - 1);
end

% Every call through its .oct file and its MEX copy, each followed by a count
% of the threads, which the calls must have brought to configured - 1.
function run_both(calls, setting, configured, baseline)
  if (isempty(setting)) unsetenv('MEXKERNELS_NUM_THREADS'); else setenv('MEXKERNELS_NUM_THREADS', setting); end
  setenv('MEXKERNELS_TEST_GRAIN', '2');
  for c = 1:numel(calls)
    for name = {calls(c).name, ['mex_' calls(c).name]}
      call_named(name{1}, calls(c).args, calls(c).nout);
      threads = process_threads() - baseline;
      assert(threads <= configured - 1, '%s with MEXKERNELS_NUM_THREADS ''%s'': %d threads beside Octave''s', ...
             name{1}, setting, threads);
    end
  end
  assert(threads == configured - 1, 'MEXKERNELS_NUM_THREADS ''%s'': %d threads, not %d', setting, threads, ...
         configured - 1);
end
