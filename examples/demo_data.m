function [share, mixture] = demo_data(scale)
% DEMO_DATA  The data sets of kernel_demo at SCALE (1: 4000 segments and 24000 tokens), drawn
% with its fixed seed; the caller's random generators are left as they were.
%
%   [SHARE, MIXTURE] = demo_data(SCALE)
%   fit = fitShareModel(SHARE.obs, SHARE.segments, SHARE.r, SHARE.y);
%   L = [MIXTURE.profileL; MIXTURE.pairL];
%   fit = fitMixture(MIXTURE.keys, MIXTURE.keys, L(:)');
%
%   SHARE holds the share model's tables (obs, segments, r, y for fitShareModel; truth, the
%   true mu and log sigma2; weights(theta), the row weights of the pair table y), MIXTURE
%   the mixture's (keys, profileL and pairL for fitMixture; truth, the true proportions).

  restore = keep_random_state();
  rand('state', 7);
  randn('state', 7);
  share = share_model_data(scale);
  mixture = mixture_data(scale);
end

% The caller's generator states, put back when the returned object is cleared.
function restore = keep_random_state()
  if exist('OCTAVE_VERSION', 'builtin')
    states = {rand('state'), randn('state')};
    restore = onCleanup(@() cellfun(@(f, s) f('state', s), {@rand, @randn}, states));
  else
    saved = rng();
    restore = onCleanup(@() rng(saved));
  end
end

function d = share_model_data(scale)
  d.truth = [0.8; log(1.5)];             % mu, log sigma2
  r = 40; c = 25;                        % key ranges: y is an r x c pair-indexed table
  d.y = 2 * randn(r, c);
  s = max(50, round(4000 * scale));
  counts = 4 + floor(9 * rand(s, 1));    % 4 to 12 rows a segment
  first = cumsum([1; counts(1:end - 1)]);
  n = sum(counts);
  % Rows: rowKey, row number (carried), colKey, share, eligible (80 %).
  obs = [1 + floor(r * rand(n, 1)), (1:n)', 1 + floor(c * rand(n, 1)), zeros(n, 1), ...
         double(rand(n, 1) < 0.8)];
  obs(first, 5) = 1;                     % every segment keeps an eligible row
  eligibleOnly = double(rand(s, 1) < 0.5);
  d.shape = zeros(s, 0);                 % only its row count matters
  d.rowshareSegments = int32([first, counts, zeros(s, 1), eligibleOnly]);
  d.obs = obs;

  % Draw each segment's target from its shares under the truth. Ineligible
  % rows of eligible-only segments keep share 0 and are never drawn.
  shares = rowshare(obs, d.shape, d.rowshareSegments, weights(d.y, d.truth));
  p = shares(:, 4);
  segment = repelem((1:s)', counts);
  cum = cumsum(p);
  base = cum(first) - p(first);
  u = rand(s, 1) .* (cum(first + counts - 1) - base);
  target = first + accumarray(segment, double(cum - base(segment) < u(segment)));

  % driftgrad's segment records; q1 = 1 makes its log term -log share(target).
  % The second block is switched off: q2 = 0 with a share of 1.
  d.segments = int32([first, counts, target, zeros(s, 1), eligibleOnly]);
  d.coefficients = [zeros(s, 2), ones(s, 1), zeros(s, 1)];
  d.r = int32(r);
  d.secondShares = ones(r, c);
  d.weights = @(theta) weights(d.y, theta);
end

function w = weights(y, theta)
  w = exp(-(y - theta(1)) .^ 2 / (2 * exp(theta(2))));
end


function d = mixture_data(scale)
  v = 8;                                  % groups
  per = max(100, round(3000 * scale));    % tokens per group
  types = 60;                             % token types; component k favours types 10k-9 .. 10k
  n = v * per;
  d.truth = -log(rand(v, 6)) - log(rand(v, 6));   % Dirichlet(2) proportions per group
  d.truth = d.truth ./ sum(d.truth, 2);
  theta = 0.2 / types + 0.8 * kron(eye(6), ones(10, 1)) / 10;   % types x 6 emission tables

  group = repelem((1:v)', per);
  component = draw(d.truth(group, :));
  type = zeros(n, 1);
  for k = 1:6
    mine = component == k;
    [~, type(mine)] = histc(rand(nnz(mine), 1), [0; cumsum(theta(:, k))]);
  end
  type = min(type, types);                % a draw above a rounded-down total
  % A token's keys: groupKey, colKey = its type (pair tables), profileKey = its type.
  d.keys = int32([group, type, type]);
  % Components 1, 3, 5 read profile tables (types x 4, column 4);
  % components 2, 4, 6 read pair tables (group x type).
  profile = @(k) [zeros(types, 3), theta(:, k)];
  pair = @(k) repmat(theta(:, k)', v, 1);
  d.profileL = {profile(1), profile(3), profile(5)};
  d.pairL = {pair(2), pair(4), pair(6)};
  d.shape = zeros(v, 6);
  d.perGroup = per;
  d.types = types;
end

% One draw per row of a matrix of probabilities.
function k = draw(p)
  k = min(1 + sum(rand(size(p, 1), 1) > cumsum(p, 2), 2), size(p, 2));
end
