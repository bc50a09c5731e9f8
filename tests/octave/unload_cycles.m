function unload_cycles(cycles)
  % The body of test_lifetime, a function so that `clear all` leaves its own
  % variables alone. The folder of the entry points on the path is copied,
  % first on the path, the originals dropped: the copies run on the library
  % beside them. Each cycle calls every kernel on four threads in small
  % uneven chunks and then drops it in each way below; with one kernel file
  % loaded at a time, the library goes with it.
  [folder, ~, ext] = fileparts(which('rowshare'));
  calls = parallel_calls(1);
  names = unique({calls.name});
  setenv('MEXKERNELS_NUM_THREADS', '1');
  unsetenv('MEXKERNELS_TEST_GRAIN');
  expected = arrayfun(@(c) call_named(c.name, c.args, c.nout), calls, 'UniformOutput', false);
  clear(names{:});
  copies = tempname();
  copyfile(folder, copies);
  library = kernel_library(copies);
  addpath(copies);
  restore = onCleanup(@() drop_copies(copies));
  setenv('MEXKERNELS_NUM_THREADS', '4');
  setenv('MEXKERNELS_TEST_GRAIN', '3');
  % {how, whether Octave unloads the file}. In Octave clear mex clears a
  % name "mex" only, and a touched file is not reloaded outside the prompt:
  % the threads stay, and the next call must find them as they were.
  ways = {'clear mex', false; 'touch', false; 'clear NAME', true; 'clear -f', true; 'clear all', true
          'fresh copy', true};
  baseline = process_threads();
  for cycle = 1:cycles
    for c = 1:numel(calls)
      name = calls(c).name;
      file = fullfile(copies, [name ext]);
      for w = 1:rows(ways)
        what = sprintf('cycle %d, %s (call %d) before %s', cycle, name, c, ways{w, 1});
        outs = call_named(name, calls(c).args, calls(c).nout);
        assert(strcmp(which(name), file), '%s: %s is called', what, which(name));
        for j = 1:numel(outs)
          assert_bits(outs{j}, expected{c}{j}, sprintf('%s: output %d', what, j));
        end
        pooled = 3 * ! strcmp(name, 'driftgrad');
        assert(process_threads() == baseline + pooled, '%s: %d threads, %d before', what, process_threads(), ...
               baseline);
        assert(is_mapped(library), '%s: the library beside the file is not the one loaded', what);
        drop(ways{w, 1}, name, fullfile(folder, [name ext]), file);
        if (ways{w, 2})
          assert(! is_mapped(file), '%s: the file is still loaded', what);
          assert(! is_mapped(library), '%s: the library is still loaded', what);
          left = process_threads(baseline);
          assert(left == baseline, '%s: %d threads left, %d before', what, left, baseline);
        end
      end
    end
  end
  printf('test_lifetime: %d cycles of %d calls through %s files, each dropped in %d ways\n', cycles, ...
         numel(calls), ext, rows(ways));
end

function drop(how, name, original, file)
  switch (how)
    case 'clear NAME'
      clear(name);
    case 'clear all'
      evalin('base', 'clear all');
    case 'touch'
      [status, text] = system(sprintf('touch "%s"', file));
      assert(status == 0, 'touch: %s', text);
    case 'fresh copy'
      % Over the file in place, which only a file no longer loaded survives.
      clear(name);
      copyfile(original, file);
    otherwise
      eval(how);
  end
end
