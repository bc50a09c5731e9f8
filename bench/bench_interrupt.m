function bench_interrupt(folder, signals)
  % How soon Ctrl-C gives the prompt back when a call's output is large: a
  % child Octave at its prompt, with FOLDER (build/mex-only for the MEX
  % files, build/mex for the .oct files) first on its path, calls rowshare
  % on 2e7 x 5 observations in 2e5 segments (an 800 MB output) SIGNALS times
  % (20), and each call gets SIGINT at a random moment of its run. Prints
  % the call's own time and, per signal, when it came and how long after it
  % the prompt came, then their median, min and max and how many were over
  % 100 ms. Signals late in a MEX call fall in Octave's copy of the output.
  if (nargin < 2 || isempty(signals)) signals = 20; end
  rand('seed', 3);
  call = 'out = rowshare(obs, seg, seg, 1);';
  lines = {sprintf('addpath(''%s'');', folder), ...
           'n = 2e7; obs = [ones(n, 1), zeros(n, 1), ones(n, 1), zeros(n, 1), ones(n, 1)];', ...
           'seg = int32([(1:100:n).'', repmat([100 0 0], n / 100, 1)]);'};
  for k = 1:2
    lines{end + 1} = sprintf('t = tic; %s printf(''alone %%.3f\\n'', toc(t)); clear out;', call);
  end
  for k = 1:signals
    lines = [lines, {sprintf('printf(''calling %d\\n''); fflush(stdout); %s printf(''returned %d\\n'');', k, call, k), ...
                     sprintf('printf(''prompt %d at %%.6f\\n'', time()); fflush(stdout); clear out; pause(0.3);', k)}];
  end
  lines{end + 1} = 'disp(''finished'');';
  commands = [tempname() '.m'];
  output = [tempname() '.txt'];
  restore = onCleanup(@() remove_files({commands, output}));
  fid = fopen(commands, 'w');
  fprintf(fid, '%s\n', lines{:});
  fclose(fid);
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  pid = system(sprintf('exec "%s" --no-gui --norc --quiet --no-window-system --no-history --interactive < "%s" > "%s" 2>&1', ...
                       octave, commands, output), false, 'async');
  text = wait_for(output, 'alone [0-9.]+\n.*alone [0-9.]+\n', pid);
  alone = str2double(regexp(text, 'alone ([0-9.]+)', 'tokens'){end}{1});
  sent = zeros(1, signals);
  delay = zeros(1, signals);
  for k = 1:signals
    wait_for(output, sprintf('calling %d\n', k), pid);
    delay(k) = rand * alone;
    pause(delay(k));
    sent(k) = time();
    kill(pid, SIG().INT);
    wait_for(output, sprintf('prompt %d at', k), pid);
  end
  text = wait_for(output, 'finished', pid);
  latency = NaN(1, signals);
  for k = 1:signals
    at = regexp(text, sprintf('prompt %d at ([0-9.]+)', k), 'tokens', 'once');
    latency(k) = str2double(at{1}) - sent(k);
  end
  returned = arrayfun(@(k) ! isempty(strfind(text, sprintf('returned %d\n', k))), 1:signals);
  printf('%s: the call alone %.0f ms\n', folder, 1e3 * alone);
  printf('  signal (ms into the call) -> prompt (ms after it); * the call had returned:\n  %s\n', ...
         strjoin(arrayfun(@(k) sprintf('%.0f->%.0f%s', 1e3 * delay(k), 1e3 * latency(k), repmat('*', 1, returned(k))), ...
                          1:signals, 'UniformOutput', false), ', '));
  printf('  prompt after Ctrl-C: median %.0f ms (%.0f-%.0f), over 100 ms: %d of %d\n', 1e3 * median(latency), ...
         1e3 * min(latency), 1e3 * max(latency), sum(latency > 0.1), signals);
end

% What FILE holds once it matches PATTERN, within two minutes; an error if the child ends.
function text = wait_for(file, pattern, pid)
  for k = 1:24000
    text = '';
    if (exist(file, 'file')) text = fileread(file); end
    if (! isempty(regexp(text, pattern, 'once'))) return; end
    if (waitpid(pid, WNOHANG()) == pid) error('bench_interrupt: the child Octave ended:\n%s', text); end
    pause(0.005);
  end
  error('bench_interrupt: no "%s" after two minutes:\n%s', pattern, text);
end

function remove_files(files)
  for k = 1:numel(files)
    if (exist(files{k}, 'file')) delete(files{k}); end
  end
end
