function [evaluator, state] = mixtureOnCluster(live, data, memberships)
% Sends each server of the session that LIVE holds (clusterStart) one shard of whole groups,
% once, with its tokens' rows of the membership table MEMBERSHIPS, which stay there.
% EVALUATOR.step(state, logWeights, logNormalisers) then sends each server only its groups'
% rows of the parameters and joins the group totals and group values, to the bit those of
% mixtureEStep over all of DATA (each group's come whole from one server). EVALUATOR.memberships(state) fetches the memberships. A server lost during a
% step of a fit given host names: the servers left get the groups from this copy, rebuild the
% memberships by the last complete step (new memberships depend only on its proportions)
% and make the step again, to the same bits.
  state = struct('live', live, 'data', data, 'start', memberships, 'last', {{}}, ...
                 'parts', {{}}, 'tokens', {{}}, 'n', size(memberships, 1));
  state = sendShards(state);
  evaluator.step = @step;
  evaluator.memberships = @fetch;
end

function state = sendShards(state)
  session = state.live('session');
  data = state.data;
  groups = double(data.tokenKeys(:, 1));
  parts = contiguousParts(accumarray(groups, 1, [size(data.shape, 1), 1]), numel(session.index));
  shards = cell(1, numel(parts));
  tokens = cell(1, numel(parts));
  for j = 1:numel(parts)
    tokens{j} = find(groups >= parts{j}(1) & groups <= parts{j}(end));
    shards{j} = struct('kind', 'shard', 'model', 'mixture', ...
                       'data', shard(data, parts{j}, tokens{j}, state.start(tokens{j}, :)));
  end
  clusterExchange(session, shards);
  state.parts = parts;
  state.tokens = tokens;
end

function [state, totals, values] = step(state, logWeights, logNormalisers)
  while true
    try
      [totals, values] = exchange(state, logWeights, logNormalisers);
      state.last = {logWeights, logNormalisers};
      return;
    catch err
      state.live('session') = clusterRecover(state.live('session'), err);
      state = sendShards(state);
      if ~isempty(state.last)
        exchange(state, state.last{:});
      end
    end
  end
end

function [totals, values] = exchange(state, logWeights, logNormalisers)
  count = numel(state.parts);
  c = size(logWeights, 2);
  width = c + 1 + c + c * (c + 1) / 2;      % totals, then log-likelihood, gradient, curvature
  requests = cell(1, count);
  lengths = zeros(1, count);
  for j = 1:count
    g = state.parts{j};
    requests{j} = reshape([logWeights(g, :), logNormalisers(g)], [], 1);
    lengths(j) = numel(g) * width;
  end
  replies = clusterExchange(state.live('session'), requests, lengths);
  both = zeros(size(logWeights, 1), width);
  for j = 1:count
    g = state.parts{j};
    both(g, :) = reshape(replies{j}, numel(g), width);
  end
  totals = both(:, 1:c);
  values = both(:, c + 1:end);
end

function memberships = fetch(state)
  count = numel(state.parts);
  replies = clusterExchange(state.live('session'), repmat({struct('kind', 'memberships')}, 1, count));
  memberships = zeros(state.n, size(replies{1}.memberships, 2));
  for j = 1:count
    memberships(state.tokens{j}, :) = replies{j}.memberships;
  end
end

% Groups WHICH (consecutive) and their TOKENS, the groups renumbered from 1.
function part = shard(data, which, tokens, memberships)
  part = data;
  part.tokenKeys = data.tokenKeys(tokens, :);
  part.tokenKeys(:, 1) = part.tokenKeys(:, 1) - int32(which(1) - 1);
  part.profileKeys = data.profileKeys(tokens, :);
  part.shape = data.shape(which, :);
  part.memberships = memberships;
  % Pair tables have a row per group; profile tables stay whole.
  for k = 2:2:6
    if size(part.likelihoods{k}, 1) >= which(end)
      part.likelihoods{k} = part.likelihoods{k}(which, :);
    end
  end
  part = rmfield(part, intersect(fieldnames(part), {'start', 'groups'}));
end
