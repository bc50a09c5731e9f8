% MEXKERNELS_NUM_THREADS is read at every call: set, changed or unset inside
% one session it takes effect at once (1 leaves no thread beside the
% caller, 4 three, and a smaller setting after a larger ends the threads
% beyond it), and every setting gives the same bits, in the kernels' own
% split and in small uneven chunks.
1;

function check_setting(call, setting, grain, expected, baseline, held)
  what = sprintf('%s with MEXKERNELS_NUM_THREADS %s, MEXKERNELS_TEST_GRAIN %s', call.name, setting, grain);
  if (isempty(setting)) unsetenv('MEXKERNELS_NUM_THREADS'); else setenv('MEXKERNELS_NUM_THREADS', setting); end
  if (isempty(grain)) unsetenv('MEXKERNELS_TEST_GRAIN'); else setenv('MEXKERNELS_TEST_GRAIN', grain); end
  outs = call_named(call.name, call.args, call.nout);
  for j = 1:numel(outs)
    assert_bits(outs{j}, expected{j}, sprintf('%s: output %d', what, j));
  end
  if (! isempty(held))
    n = process_threads(baseline + held) - baseline;
    assert(n == held, '%s: %d threads beside the caller after the call, not %d', what, n, held);
  end
end

% {MEXKERNELS_NUM_THREADS, MEXKERNELS_TEST_GRAIN, threads beside the caller after the call ([]: any)},
% in this order: each kernel starts from its file freshly loaded, every kernel's file dropped before
% (the threads are the process's, shared by them all), and unset comes last.
settings = {'1', '', 0; '4', '', 3; '1', '', 0; '2', '', 1; '4', '1', 3; '3', '2', 2; '7', '1', 6; '1', '3', 0
            '', '', []; '', '5', []};
calls = parallel_calls(80);
names = unique({calls.name});
baseline = process_threads();
for c = 1:numel(calls)
  clear(names{:});
  assert(process_threads(baseline) == baseline, '%s: threads left with every kernel dropped', calls(c).name);
  setenv('MEXKERNELS_NUM_THREADS', '1');
  expected = call_named(calls(c).name, calls(c).args, calls(c).nout);
  for s = 1:rows(settings)
    held = settings{s, 3} * ! strcmp(calls(c).name, 'driftgrad');
    check_setting(calls(c), settings{s, 1}, settings{s, 2}, expected, baseline, held);
  end
end
unsetenv('MEXKERNELS_NUM_THREADS');
unsetenv('MEXKERNELS_TEST_GRAIN');
printf('test_thread_setting: %d calls, the same bits on %d settings\n', numel(calls), rows(settings));
