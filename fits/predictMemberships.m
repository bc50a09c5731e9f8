function memberships = predictMemberships(fit, tokenKeys, profileKeys, likelihoods)
% PREDICTMEMBERSHIPS  The memberships of new tokens at a mixture fit.
%
%   MEMBERSHIPS = predictMemberships(FIT, TOKENKEYS, PROFILEKEYS, LIKELIHOODS)
%
%   FIT is what fitMixture returned (its groups and proportions are read); the other
%   inputs are tables in fitMixture's layout for new tokens of the fit's groups (new words
%   of its documents, say): groupKey and colKey in TOKENKEYS, profileKey in column 3 of
%   PROFILEKEYS, and a likelihood table per component, the pair tables with a row per
%   group key. mixtureInputs makes them from a long table.
%
%   MEMBERSHIPS is N x C: row i the chance that token i came from each component, its
%   group's proportion times its likelihood, over the sum of those (one mixstep E-step at
%   the fit's proportions).
%
%   Errors: predictMemberships:badFit (FIT without groups and proportions of C columns
%   that sum to 1 in each row), predictMemberships:badKey (a group the fit did not fit),
%   and those of fitMixture's inputs, as predictMemberships:badClass, badShape, badKey and
%   badLikelihood.
%
%   Example (the fit of fitMixture's help, and a new token of type 2 in its group)
%     keys = int32([1 1 1; 1 1 1; 1 1 1; 1 2 2]);
%     profile = [0 0 0 1; 0 0 0 0];
%     pair = [0.5 1];
%     fit = fitMixture(keys, keys, {profile, pair}, 'display', 'off');
%     predictMemberships(fit, int32([1 2 2]), int32([1 2 2]), {profile, pair})   % 0 1
%
%   See also FITMIXTURE, MIXTUREINPUTS, MIXSTEP.

  name = 'predictMemberships';
  if nargin < 4
    fitFail(name, 'nargin', 'takes FIT, TOKENKEYS, PROFILEKEYS and LIKELIHOODS; got %d inputs', nargin);
  end
  if ~isstruct(fit) || ~isscalar(fit) || ~all(isfield(fit, {'groups', 'proportions'})) ...
      || ~isnumeric(fit.proportions) || size(fit.proportions, 1) ~= numel(fit.groups) ...
      || ~all(abs(sum(fit.proportions, 2) - 1) < 1e-9)
    fitFail(name, 'badFit', 'fit must be what fitMixture returned, with groups and proportions summing to 1');
  end
  data = mixtureData(name, tokenKeys, profileKeys, likelihoods);
  c = size(data.shape, 2);
  if c ~= size(fit.proportions, 2)
    fitFail(name, 'badShape', 'likelihoods has %d tables; the fit has %d components', c, size(fit.proportions, 2));
  end
  [known, row] = ismember(data.groups, fit.groups);
  k = find(~known, 1);
  if ~isempty(k)
    i = find(double(tokenKeys(:, 1)) == data.groups(k), 1);
    fitFail(name, 'badKey', 'tokenKeys, row %d: group %d is not one of the fit''s groups', i, data.groups(k));
  end
  n = size(data.tokenKeys, 1);
  L = data.likelihoods;
  table = mixstep(zeros(n, 2 + c), data.shape, data.tokenKeys, L{4}, L{1}, log(fit.proportions(row, :)), ...
                  zeros(numel(row), 1), L{6}, data.profileKeys, L{2}, L{3}, L{5});
  memberships = table(:, 3:end);
end

%!test
%! keys = int32([1 1 1; 1 1 1; 1 1 1; 1 2 2; 2 1 1; 2 2 2]);
%! profile = [0 0 0 1; 0 0 0 0.5];
%! pair = [0.5 1; 0.5 1];
%! fit = fitMixture(keys, keys, {profile, pair}, 'display', 'off');
%! m = predictMemberships(fit, keys, keys, {profile, pair});
%! assert(m, fit.memberships, 1e-15);
%! % Group 2's tokens alone: the same rows.
%! assert(predictMemberships(fit, keys(5:6, :), keys(5:6, :), {profile, pair}), fit.memberships(5:6, :), 1e-15);
%!error id=predictMemberships:badKey predictMemberships(struct('groups', 1, 'proportions', [0.5 0.5]), int32([2 1 1]), int32([2 1 1]), {[0 0 0 1], [1; 1]})
%!error id=predictMemberships:badFit predictMemberships(struct('groups', 1), int32([1 1 1]), int32([1 1 1]), {[0 0 0 1], 1})
