% Octave ends cleanly right after a call that started worker threads: by
% quit, by exit, at the end of its --eval code and at the end of a script,
% for every kernel, each in an Octave of its own under a time limit.
1;

function run_child(octave, args, what)
  % octave-cli ARGS must end within the limit with status 0, having called.
  [status, text] = system(sprintf('timeout 60 "%s" --no-gui --norc --quiet --no-window-system --no-history %s 2>&1', ...
                                  octave, args));
  assert(status == 0, '%s: status %d (124: still running after 60 s)\n%s', what, status, text);
  assert(! isempty(strfind(text, 'called')), '%s: the call did not run\n%s', what, text);
end

octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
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
    run_child(octave, sprintf('--eval "%s %s %s"', setup, call, ending{1}), ...
              sprintf('%s, then "%s"', calls(c).name, ending{1}));
  end
  fid = fopen(script, 'w');
  fprintf(fid, '%s\n%s\n', setup, call);
  fclose(fid);
  run_child(octave, ['"' script '"'], sprintf('%s at the end of a script', calls(c).name));
end
unsetenv('MEXKERNELS_NUM_THREADS');
unsetenv('MEXKERNELS_TEST_GRAIN');
printf('test_quit: %d kernels, each ended five ways\n', numel(picked));
