function data = mixtureData(name, tokenKeys, profileKeys, likelihoods)
% The kernel's tables for a mixture's, after checking every stated limit, errors raised as
% NAME's (fitMixture's inputs; see its help). Group keys are labels: the groups that occur
% are numbered 1, 2, ... in key order (DATA.groups holds their keys), with the rows of the
% pair tables that they address.
  checkTable(name, tokenKeys, 'tokenKeys', 'int32', 2);
  checkTable(name, profileKeys, 'profileKeys', 'int32', 3);
  n = size(tokenKeys, 1);
  if size(profileKeys, 1) ~= n
    fitFail(name, 'badShape', 'profileKeys has %d rows, tokenKeys %d: one row per token in each', ...
            size(profileKeys, 1), n);
  end
  if ~iscell(likelihoods) || ~any(numel(likelihoods) == 1:6)
    fitFail(name, 'badShape', 'likelihoods must be a cell of 1 to 6 tables, one per component');
  end
  c = numel(likelihoods);
  for k = 1:c
    checkTable(name, likelihoods{k}, tableName(k), 'double', 1 + 3 * mod(k, 2));
  end
  sameRows(name, likelihoods, 1:2:c, 'profile');
  if c >= 2
    sameRows(name, likelihoods, 2:2:c, 'pair');
  end

  groupKey = double(tokenKeys(:, 1));
  i = find(groupKey < 1, 1);
  if ~isempty(i)
    fitFail(name, 'badKey', 'tokenKeys, row %d: groupKey %d is below 1', i, groupKey(i));
  end
  colKey = double(tokenKeys(:, 2));
  if c >= 2
    pairRows = size(likelihoods{2}, 1);
    width = min(cellfun(@(t) size(t, 2), likelihoods(2:2:c)));
    i = find(groupKey > pairRows, 1);
    if ~isempty(i)
      fitFail(name, 'badKey', 'tokenKeys, row %d: groupKey %d is past the %d row%s of %s', ...
              i, groupKey(i), pairRows, plural(pairRows), tableName(2));
    end
    i = find(colKey < 1 | colKey > width, 1);
    if ~isempty(i)
      fitFail(name, 'badKey', 'tokenKeys, row %d: colKey %d is not in 1 to %d, the columns of %s', ...
              i, colKey(i), width, tableName(2 * find(cellfun(@(t) size(t, 2), likelihoods(2:2:c)) == width, 1)));
    end
  end
  profileKey = double(profileKeys(:, 3));
  p = size(likelihoods{1}, 1);
  i = find(profileKey < 1 | profileKey > p, 1);
  if ~isempty(i)
    fitFail(name, 'badKey', 'profileKeys, row %d: profileKey %d is not in 1 to %d, the rows of %s', ...
            i, profileKey(i), p, tableName(1));
  end
  % Where every entry a token may read is a likelihood (above 0), no token's need be
  % looked at.
  positive = false(n, 1);
  for k = 1:c
    if mod(k, 2)
      readable = likelihoods{k}(:, 4);
    else
      readable = likelihoods{k}(:, 1:width);
    end
    valid = all(isfinite(readable(:)) & readable(:) >= 0);
    if valid && (all(positive) || all(readable(:) > 0))
      positive(:) = true;
      continue;
    end
    if mod(k, 2)
      [row, col] = deal(profileKey, 4 * ones(n, 1));
    else
      [row, col] = deal(groupKey, colKey);
    end
    L = reshape(likelihoods{k}((col - 1) * size(likelihoods{k}, 1) + row), [], 1);
    i = find(~(isfinite(L) & L >= 0), 1);
    if ~isempty(i)
      fitFail(name, 'badLikelihood', ['tokenKeys, row %d: likelihoods{%d}(%d, %d) is %g; a likelihood must be ' ...
                                      'finite and >= 0'], i, k, row(i), col(i), L(i));
    end
    positive = positive | L > 0;
  end
  i = find(~positive, 1);
  if ~isempty(i)
    fitFail(name, 'badLikelihood', ['tokenKeys, row %d: the token''s likelihood is 0 under every component, ' ...
                                    'so no proportions can explain it'], i);
  end

  [groups, dense] = groupLabels(groupKey);
  if groups(end) ~= numel(groups)
    tokenKeys(:, 1) = int32(dense);
    for k = 2:2:c
      likelihoods{k} = likelihoods{k}(groups, :);
    end
  end
  % mixstep reads components 1..C only, but takes R from its pair table 4.
  data.likelihoods = [likelihoods(:)', cell(1, 6 - c)];
  if c < 4
    data.likelihoods{4} = zeros(size(data.likelihoods{2}, 1), 0);
  end
  data.tokenKeys = tokenKeys;
  data.profileKeys = profileKeys;
  data.groups = groups;
  data.shape = zeros(numel(groups), c);
end

% The group keys that occur, in order, and each token's number among them: unique's, by a
% table of the keys present where the largest key is not far beyond the tokens (some ten
% times faster on a million tokens).
function [groups, dense] = groupLabels(groupKey)
  if isempty(groupKey) || max(groupKey) > 4 * numel(groupKey) + 1000
    [groups, ~, dense] = unique(groupKey);
    return;
  end
  present = false(max(groupKey), 1);
  present(groupKey) = true;
  groups = find(present);
  if groups(end) == numel(groups)
    dense = groupKey;
  else
    number = cumsum(present);
    dense = number(groupKey);
  end
end

% How the fit's messages name likelihood table K: by its position and the kind it must be.
function text = tableName(k)
  if mod(k, 2)
    text = sprintf('likelihoods{%d} (component %d: a profile table, one row per profileKey, the likelihood in column 4)', k, k);
  else
    text = sprintf('likelihoods{%d} (component %d: a pair table, one row per groupKey, one column per colKey)', k, k);
  end
end

function sameRows(name, tables, which, kind)
  counts = cellfun(@(t) size(t, 1), tables(which));
  k = find(counts ~= counts(1), 1);
  if ~isempty(k)
    fitFail(name, 'badShape', 'likelihoods{%d} has %d rows, likelihoods{%d} %d: %s tables share their row count', ...
            which(k), counts(k), which(1), counts(1), kind);
  end
end
