% Ctrl-C stops a long call of every kernel as it stops any Octave builtin: a
% child Octave at its prompt gets SIGINT in the middle of each call, on all
% threads and on one or two, and its next prompt comes within 100 ms of the
% signal; no output was assigned, the process is idle at once (its threads
% stopped), and after all the interrupts the calls of parallel_calls give
% the same bits as before them. Files built with AddressSanitizer, which
% slows the code and every free of a large output several times over, have
% a second: still a fraction of the calls' own seconds. The test runs with
% no other test beside it (tests/CMakeLists.txt).
1;

function remove_files(varargin)
  for k = 1:numel(varargin)
    if (exist(varargin{k}, 'file'))
      delete(varargin{k});
    end
  end
end

function text = read_text(file)
  text = '';
  if (exist(file, 'file'))
    text = fileread(file);
  end
end

% Waits until FILE holds PATTERN or the child has ended, a minute at most.
function text = await_text(file, pattern, pid)
  for k = 1:12000
    text = read_text(file);
    if (! isempty(regexp(text, pattern, 'once')) || waitpid(pid, WNOHANG()) == pid)
      return;
    end
    pause(0.005);
  end
  text = read_text(file);
end

% MEXKERNELS_NUM_THREADS for each call, '' for all the process may have.
calls = struct('name', {'driftgradbatch', 'driftgradbatch', 'rowshare', 'rowshare', 'mixstep', 'mixstep', ...
                        'exactsum', 'exactsum'}, ...
               'threads', {'', '1', '', '1', '1', '2', '1', '2'});
here = fileparts(mfilename('fullpath'));
lines = {sprintf('addpath(''%s''); addpath(''%s'');', fileparts(which('rowshare')), here), ...
         'setenv(''MEXKERNELS_NUM_THREADS'', ''4''); setenv(''MEXKERNELS_TEST_GRAIN'', ''2'');', ...
         'small = parallel_calls(1); before = arrayfun(@(c) {call_named(c.name, c.args, c.nout)}, small);', ...
         'unsetenv(''MEXKERNELS_TEST_GRAIN'');'};
for k = 1:numel(calls)
  lines = [lines, {sprintf('setenv(''MEXKERNELS_NUM_THREADS'', ''%s''); [args, nout] = long_call(''%s''); out = cell(1, nout);', ...
                           calls(k).threads, calls(k).name), ...
                   sprintf('printf(''calling %d\\n''); fflush(stdout); [out{:}] = %s(args{:}); printf(''returned %d\\n'');', ...
                           k, calls(k).name, k), ...
                   sprintf('printf(''prompt %d at %%.6f\\n'', time()); fflush(stdout);', k), ...
                   sprintf('printf(''assigned %d: %%d\\n'', ! isempty(out{1})); cpu = cputime(); pause(0.2); printf(''cpu %d: %%.3f\\n'', cputime() - cpu); clear args out;', k, k)}];
end
lines = [lines, {'setenv(''MEXKERNELS_NUM_THREADS'', ''4''); setenv(''MEXKERNELS_TEST_GRAIN'', ''2'');', ...
                 'for c = 1:numel(small) after = call_named(small(c).name, small(c).args, small(c).nout); for j = 1:numel(after) assert_bits(after{j}, before{c}{j}, sprintf(''%s output %d'', small(c).name, j)); end; end; disp(''same bits'');'}];
commands = [tempname() '.m'];
output = [tempname() '.txt'];
restore = onCleanup(@() remove_files(commands, output));
fid = fopen(commands, 'w');
fprintf(fid, '%s\n', lines{:});
fclose(fid);

% At its prompt: interactive, reading the commands line by line.
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
pid = system(sprintf('exec "%s" --no-gui --norc --quiet --no-window-system --no-history --interactive < "%s" > "%s" 2>&1', ...
                     octave, commands, output), false, 'async');
sent = zeros(1, numel(calls));
for k = 1:numel(calls)
  text = await_text(output, sprintf('calling %d\n', k), pid);
  assert(! isempty(strfind(text, sprintf('calling %d\n', k))), 'call %d never started:\n%s', k, text);
  pause(0.3);   % into the call
  sent(k) = time();
  kill(pid, SIG().INT);
  await_text(output, sprintf('cpu %d: ', k), pid);
end
text = await_text(output, 'same bits', pid);
for k = 1:120
  if (waitpid(pid, WNOHANG()) == pid)
    break;
  end
  pause(0.05);
end

latency = zeros(1, numel(calls));
limit = 0.1;
if (! isempty(strfind(getenv('LD_PRELOAD'), 'asan')))
  limit = 1;
end
for k = 1:numel(calls)
  what = sprintf('%s on %s threads', calls(k).name, calls(k).threads);
  if (isempty(calls(k).threads))
    what = sprintf('%s on all threads', calls(k).name);
  end
  assert(isempty(strfind(text, sprintf('returned %d', k))), '%s: the call ended before Ctrl-C:\n%s', what, text);
  at = regexp(text, sprintf('prompt %d at ([0-9.]+)', k), 'tokens', 'once');
  assert(! isempty(at), '%s: no prompt after Ctrl-C:\n%s', what, text);
  latency(k) = str2double(at{1}) - sent(k);
  assert(latency(k) < limit, '%s: the prompt came %.0f ms after Ctrl-C', what, 1e3 * latency(k));
  assert(! isempty(strfind(text, sprintf('assigned %d: 0', k))), '%s: an output was assigned:\n%s', what, text);
  cpu = regexp(text, sprintf('cpu %d: ([0-9.]+)', k), 'tokens', 'once');
  assert(! isempty(cpu) && str2double(cpu{1}) < 0.1, '%s: busy after Ctrl-C:\n%s', what, text);
end
assert(! isempty(strfind(text, 'same bits')), 'the calls after the interrupts:\n%s', text);
printf('test_interrupt: prompt %s ms after Ctrl-C\n', strjoin(arrayfun(@(t) sprintf('%.1f', 1e3 * t), latency, ...
                                                                        'UniformOutput', false), ', '));
