function bench_mixture_certified(repeats, peers)
  % The mixture fit as users run it, to its certified maximum, with the default threads:
  % - a real corpus (bench/corpus/fortune_corpus.py: fortunes as documents, a background
  %   and five topics from held-out fortunes, the tables built by mixtureInputs);
  % - generated data of 1e7 tokens (200 groups of 50000, some proportions 0).
  % For each: the E-steps and the time of mixtureInputs and fitMixture (median [min, max]
  % of REPEATS rounds, at least 5, interleaved), the peak memory beyond the data's, in a
  % process of its own (mixture_fit_memory), the largest distance of a proportion, and the log-likelihood's, from an
  % independent per-group maximiser (tests/octave/reference_mixture_maximum), and with PEERS
  % true (the default) the seconds of python3-cvxopt's cp on the same problem, once.
  % Then, on one thread, the fit's time per E-step (its whole time over its E-steps) and its
  % E-step itself (the mixstep call it makes, over every token) against a plain vectorized
  % Octave EM step over the same tokens.
  if (nargin < 1 || isempty(repeats)) repeats = 5; end
  if (nargin < 2 || isempty(peers)) peers = true; end
  repeats = max(repeats, 5);
  root = fileparts(fileparts(mfilename('fullpath')));
  addpath(fullfile(root, 'tests', 'octave'));
  folder = fullfile(root, 'build', 'bench-corpus');
  if ~exist(folder, 'dir')
    mkdir(folder);
  end
  corpus = load_corpus(root, folder);
  [keys, L, Lt] = drawn_sparse_mixture(200, 50000, 50000, 0.8, 3);
  generated = struct('name', 'generated, 1e7 tokens', 'build', @() deal(keys, L), 'Lt', Lt, ...
                     'group', double(keys(:, 1)), 'own', 16 * rows(keys) + 8 * numel(L{1}(:, 4)) * numel(L), ...
                     'kind', 'generated', 'measured', 'fitMixture');
  clear keys L Lt;
  cases = {corpus, generated};
  ms = zeros(repeats, numel(cases));
  for round = 1:repeats
    for c = 1:numel(cases)
      started = tic;
      [keys, L] = cases{c}.build();
      fit = fitMixture(keys, keys, L, 'display', 'off');
      ms(round, c) = 1e3 * toc(started);
      cases{c}.fit = fit;
    end
  end
  printf('The mixture fit to its certified maximum, default threads (%d CPUs), %d rounds interleaved\n', ...
         nproc(), repeats);
  for c = 1:numel(cases)
    report(cases{c}, ms(:, c), folder, peers);
  end
  one_thread(cases);
end

function corpus = load_corpus(root, folder)
  if ~exist(fullfile(folder, 'tokens.txt'), 'file')
    status = run_with({'SCRIPT', fullfile(root, 'bench', 'corpus', 'fortune_corpus.py'); 'FOLDER', folder}, ...
                      '/usr/bin/python3 "$SCRIPT" "$FOLDER"');
    if status ~= 0
      error('bench_mixture_certified: no corpus (Debian''s fortunes package: scripts/setup.sh)');
    end
  end
  tokens = load(fullfile(folder, 'tokens.txt'));
  components = load(fullfile(folder, 'components.txt'));
  names = strsplit(strtrim(fileread(fullfile(folder, 'names.txt'))), "\n");
  tables = num2cell(components, 1);
  corpus = struct('name', sprintf('corpus, %d documents, %d tokens', max(tokens(:, 1)), rows(tokens)), ...
                  'build', @() mixtureInputs(tokens(:, 1), tokens(:, 2), tables, names), ...
                  'Lt', components(tokens(:, 2), :), 'group', tokens(:, 1), ...
                  'own', 8 * (numel(tokens) + numel(components)), 'kind', 'corpus', ...
                  'measured', 'mixtureInputs and fitMixture');
end

function report(c, ms, folder, peers)
  fit = c.fit;
  % Peak memory in a process of its own: here, freed memory is used again.
  [~, out] = run_with({'FITS', fileparts(which('fitMixture')); 'BENCH', fileparts(mfilename('fullpath')); ...
                       'KIND', c.kind; 'FOLDER', folder}, ...
                      ['octave-cli --no-gui --norc --quiet --no-window-system --no-history --eval ' ...
                       '"addpath(getenv(''FITS''), getenv(''BENCH'')); ' ...
                       'mixture_fit_memory(getenv(''KIND''), getenv(''FOLDER''))"']);
  peak = str2double(strtrim(out));
  [keys, L] = c.build();
  inputs = whos('keys', 'L');
  [p, f] = reference(c.Lt, c.group);
  printf('%s: %d E-steps, converged %d, bound %.3g; %.0f ms [%.0f, %.0f]\n', c.name, fit.iterations, ...
         fit.converged, fit.boundTotal, median(ms), min(ms), max(ms));
  printf('  reference: largest |proportion - reference| %.3g, log-likelihood %.3g relative; zeros %d, %d\n', ...
         max(abs(fit.proportions(:) - p(:))), abs(fit.logLikelihood - sum(f)) / abs(sum(f)), ...
         nnz(fit.proportions == 0), nnz(p == 0));
  printf('  peak memory of %s %.1f MB; fitMixture''s inputs %.1f MB; ', c.measured, peak, ...
         sum([inputs.bytes]) / 2^20);
  printf('the tokens'' and components'' own arrays %.1f MB\n', c.own / 2^20);
  if peers
    seconds = cvxopt(c.Lt, c.group, folder);
    printf('  python3-cvxopt cp: %.1f s, %.0fx the fit''s time\n', seconds, 1e3 * seconds / median(ms));
  end
end

function [p, f] = reference(Lt, group)
  last = [0; find(diff(group)); numel(group)];
  p = zeros(numel(last) - 1, size(Lt, 2));
  f = zeros(numel(last) - 1, 1);
  for j = 1:numel(last) - 1
    [p(j, :), f(j)] = reference_mixture_maximum(Lt(last(j) + 1:last(j + 1), :));
  end
end

function seconds = cvxopt(Lt, group, folder)
  write(fullfile(folder, 'likelihoods.bin'), Lt);
  write(fullfile(folder, 'groups.bin'), group);
  script = fullfile(fileparts(mfilename('fullpath')), 'corpus', 'cvxopt_mixture.py');
  % Debian's python3, which has python3-cvxopt (not one that a user put first on the path).
  [status, out] = run_with({'SCRIPT', script; 'FOLDER', folder}, '/usr/bin/python3 "$SCRIPT" "$FOLDER"');
  if status ~= 0
    error('bench_mixture_certified: cvxopt failed: %s', out);
  end
  seconds = sscanf(out, '%f', 1);
end

function write(file, values)
  f = fopen(file, 'w');
  fwrite(f, values, 'double');
  fclose(f);
end

% On one thread: the fit's time per E-step, and a plain vectorized EM step over the same
% tokens (memberships, their group totals and the log-likelihood), interleaved.
function one_thread(cases)
  saved = getenv('MEXKERNELS_NUM_THREADS');
  restore = onCleanup(@() setenv('MEXKERNELS_NUM_THREADS', saved));
  setenv('MEXKERNELS_NUM_THREADS', '1');
  c = cases{1};
  [keys, L] = c.build();
  p = ones(max(c.group), size(c.Lt, 2)) / size(c.Lt, 2);
  rounds = 5;
  [fitMs, stepMs, emMs] = deal(zeros(rounds, 1));
  n = numel(c.group);
  args = {[zeros(n, 2), c.Lt ./ sum(c.Lt, 2)], zeros(size(p)), keys, L{4}, L{1}, log(p), zeros(rows(p), 1), ...
          L{6}, keys, L{2}, L{3}, L{5}};
  for round = 1:rounds
    started = tic;
    fit = fitMixture(keys, keys, L, 'display', 'off');
    fitMs(round) = 1e3 * toc(started) / fit.iterations;
    started = tic;
    for k = 1:fit.iterations
      [m, G, ~, ~, ~, ~, ll, gradient, curvature] = mixstep(args{:});   % the fit's E-step, all tokens
    end
    stepMs(round) = 1e3 * toc(started) / fit.iterations;
    started = tic;
    for k = 1:fit.iterations
      m = c.Lt .* p(c.group, :);
      s = sum(m, 2);
      m = m ./ s;
      totals = zeros(size(p));
      for j = 1:size(p, 2)
        totals(:, j) = accumarray(c.group, m(:, j));
      end
      logLikelihood = sum(log(s));
    end
    emMs(round) = 1e3 * toc(started) / fit.iterations;
  end
  printf(['%s, one thread, ms per E-step: the fit''s whole time %s, its E-step (mixstep, every token) %s, ' ...
          'plain Octave EM %s: %.2fx and %.2fx\n'], c.name, spread(fitMs), spread(stepMs), spread(emMs), ...
         median(fitMs) / median(emMs), median(stepMs) / median(emMs));
end

% COMMAND run by the shell with the names and values of VARIABLES (rows of a cell) in its
% environment: paths reach the commands as variables, never as code.
function [status, out] = run_with(variables, command)
  saved = cellfun(@getenv, variables(:, 1), 'UniformOutput', false);
  for k = 1:size(variables, 1)
    setenv(variables{k, 1}, variables{k, 2});
  end
  [status, out] = system(command);
  for k = 1:size(variables, 1)
    setenv(variables{k, 1}, saved{k});
  end
end
