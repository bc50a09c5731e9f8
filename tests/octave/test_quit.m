% Octave ends cleanly right after a call that started worker threads: by
% quit, by exit, at the end of its --eval code and at the end of a script,
% for every kernel, each in an Octave of its own under a time limit.
setup = sprintf('addpath(''%s''); addpath(''%s'');', fileparts(which('rowshare')), fileparts(mfilename('fullpath')));
script = [tempname() '.m'];
restore = onCleanup(@() delete(script));
setenv('MEXKERNELS_NUM_THREADS', '4');
setenv('MEXKERNELS_TEST_GRAIN', '2');
calls = parallel_calls(1);
[~, picked] = unique({calls.name});
for c = picked'
  call = sprintf('c = parallel_calls(1)(%d); call_named(c.name, c.args, c.nout); disp(''called'');', c);
  for ending = {'quit', 'exit', 'quit(0)', ''}
    run_octave_child(sprintf('--eval "%s %s %s"', setup, call, ending{1}), ...
                     sprintf('%s, then "%s"', calls(c).name, ending{1}));
  end
  fid = fopen(script, 'w');
  fprintf(fid, '%s\n%s\n', setup, call);
  fclose(fid);
  run_octave_child(['"' script '"'], sprintf('%s at the end of a script', calls(c).name));
end
unsetenv('MEXKERNELS_NUM_THREADS');
unsetenv('MEXKERNELS_TEST_GRAIN');
printf('test_quit: %d kernels, each ended five ways\n', numel(picked));
